// The demo's art text: a line of display lettering with an outline, under
// the text frame of the page "Text".
#include <string>

#include "render/FontID.h"
#include "text/layout/ArtText.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"

// Adds the art-text line to the page "Text"; false when the page is missing.
bool AddArtTextDemo(VelmoraDoc& doc) {
  PageNODE* page = nullptr;
  for (PageNODE* p = doc.GetFirstPage(); p; p = static_cast<PageNODE*>(p->m_pNext))
    if (p->m_strName == "Text") page = p;
  if (!page) return false;
  RegisterArtTextClass();

  auto* art = new GraphTEXT(60, 404, 61, 405);
  const std::u16string text = u"Art text \u827A\u672F\u5B57";
  art->SetText(reinterpret_cast<const WCHAR*>(text.data()), static_cast<int>(text.size()));
  art->Size = 28 * 8;
  art->WidthScale = 0x5000;
  art->WesternFontId = kDefaultWesternFontId;
  art->Spacing[0] = art->Spacing[1] = art->Spacing[2] = 0x0400;
  // A dark outline around a warm fill.
  art->Effect.reset(new TextEFFECT);
  art->Effect->Kind = 2;
  art->Effect->Colors[0].R = 0xF000;
  art->Effect->Colors[0].G = 0xA000;
  art->Effect->Colors[0].B = 0x2000;
  art->Effect->Colors[1].R = 0x2000;
  art->Effect->Colors[1].G = 0x2000;
  art->Effect->Colors[1].B = 0x6000;
  art->Effect->Params[0] = 0x0300;
  art->FitBoxToText();

  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = "Lettering";
  node->m_nClassCode = static_cast<WORD>(CLS_GRAPHTEXT);
  node->SetObject(art);
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  return true;
}
