// The EPS filter's PostScript work (media/import/EpsFilter.cpp): each page
// gives the interpreter's runs one small budget of time, and each picture is
// run once for each size it is drawn at.
#pragma once

// A new page's budget: called when a page begins to load its pictures.
void ResetPostScriptBudget();
// Test entry: the budget anew and no picture kept.
void ResetPostScriptPictures();
