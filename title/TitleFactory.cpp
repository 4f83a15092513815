// CreateTitleObject: title objects by 16-bit class code. The codes of this
// subsystem are built in; later subsystems register theirs.
#include <vector>

#include "title/SettingsScripts.h"

namespace {

// One span of class codes, both ends included, with the function that makes its objects.
struct RegisteredRange {
  int first;
  int last;
  TitleClassFACTORY factory;
};

// A local static is built on first use, so ranges can be registered even from static initializers
// of other files.
std::vector<RegisteredRange>& Registry() {
  static std::vector<RegisteredRange> ranges;
  return ranges;
}

ScriptBASE* CreateBuiltinObject(int classCode) {
  switch (classCode) {
    case CLS_SCRIPTBASE: return new ScriptBASE;
    case CLS_MENUITEM: return new MenuITEM;
    case CLS_POPUPMENU: return new PopupMENU;
    case CLS_GADGETITEM: return new GadgetITEM;
    case CLS_WINDOWSTYLE: return new WindowSTYLE;
    case CLS_SOUNDSCRIPT: return new SoundSCRIPT;
    case CLS_MOTIONSCRIPT: return new MotionSCRIPT;
    case CLS_ENTERSCRIPT:
    // Both codes make the same class, and the new object is not told which of them was asked for.
    case CLS_EXITSCRIPT: return new EnterSCRIPT;
    case CLS_HOLDSCRIPT: return new HoldSCRIPT;
    case CLS_SIMPLEOFFSET: return new SimpleOFFSET;
    case CLS_SIMPLEAPPEAR: return new SimpleAPPEAR;
    case CLS_SIMPLEERASE: return new SimpleERASE;
    case CLS_SIMPLEFLASH: return new SimpleFLASH;
    case CLS_SIMPLEMOVE: return new SimpleMOVE;
    case CLS_SIMPLEEFFECT: return new SimpleEFFECT;
    case CLS_EFFECTSCRIPT: return new EffectSCRIPT;
    case CLS_LINKSCRIPT: return new LinkSCRIPT;
    case CLS_FEEDBACKSCRIPT: return new FeedbackSCRIPT;
    case CLS_KEYBOARDSCRIPT: return new KeyboardSCRIPT;
    case CLS_DRAGANDDROP: return new DragAndDROP;
    case CLS_TIMEACTION: return new TimeACTION;
    case CLS_PALETTEUSE: return new PaletteUSE;
    case CLS_READUSE: return new ReadUSE;
    case CLS_PAGESCRIPT: return new PageSCRIPT;
    case CLS_OBJECTSCRIPT: return new ObjectSCRIPT;
    case CLS_COMMANDSCRIPT: return new CommandSCRIPT;
    case CLS_SIMPLEDELAY: return new SimpleDELAY;
    case CLS_SIMPLECOMMAND: return new SimpleCOMMAND;
    case CLS_SIMPLEROTATE: return new SimpleROTATE;
    default: return nullptr;
  }
}

}  // namespace

// Built-in codes come first, so a registered range cannot replace them. The ranges are then
// searched in order of registration, and the first that holds the code gives the answer, even if
// its factory returns null. ReadNewObject treats null as a load error.
ScriptBASE* CreateTitleObject(int classCode) {
  if (ScriptBASE* object = CreateBuiltinObject(classCode)) return object;
  for (const RegisteredRange& r : Registry())
    if (classCode >= r.first && classCode <= r.last) return r.factory(classCode);
  return nullptr;
}

void RegisterTitleClasses(int firstCode, int lastCode, TitleClassFACTORY factory) {
  // A missing factory or reversed ends are ignored without notice; equal ends register a single
  // code.
  if (!factory || lastCode < firstCode) return;
  Registry().push_back({firstCode, lastCode, factory});
}

// Leaves only the built-in codes until ranges are registered again.
void ResetTitleClassRegistry() { Registry().clear(); }
