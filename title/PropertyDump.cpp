/*
 * Turns an object and the objects it owns into indented text by walking their property tables.
 * DumpBody writes one object's two blocks: EnumProperties calls DumpRow for the built-in rows, and
 * a loop handles the user properties. Both hand a type and the address of the value to DumpValue,
 * which returns to DumpBody through DumpObject for nested objects. The text grows in one string
 * passed down by reference. No record of visited objects is kept, so the walk ends only if
 * ownership forms a tree.
 */
#include "title/PropertyDump.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "title/ScriptBASE.h"

namespace {

constexpr int kIndentStep = 3;
constexpr int kMaxIndent = 99;
// A null pointer's value: the row's braces make it "{NULL}".
constexpr const char* kNull = "NULL";

// Level 33 reaches 99 spaces and deeper levels stay there: they still nest, but no longer shift
// right.
std::string Indent(int level) { return std::string(static_cast<std::size_t>(std::min(level * kIndentStep, kMaxIndent)), ' '); }

// The print name of a property type; an owned object's type is its class
// code, which has no name of its own here.
std::string TypeName(int type) { return type >= PT_OBJECT ? std::to_string(type) : PropertyTypeName(type); }

// Declared early because DumpObject calls it, and it comes back to DumpObject through DumpValue.
void DumpBody(ScriptBASE* object, std::string& out, int level);

// An owned object: "NULL", or its dump on the lines below, closed at the
// row's indent.
void DumpObject(ScriptBASE* object, std::string& out, int level) {
  if (!object) {
    out += kNull;
    return;
  }
  out += "\n";
  DumpBody(object, out, level + 1);
  // The body ended with a line break, so this indent puts the caller's closing brace under the
  // start of its row.
  out += Indent(level);
}

// The value of one property of the given type stored at place (the same
// places as the property rows use).
void DumpValue(int type, void* place, std::string& out, int level) {
  // Holds numbers and short labels, which snprintf cuts at 63 characters. String values are
  // appended to out directly and so keep their full length.
  char text[64];
  switch (type) {
    case PT_INT:
      std::snprintf(text, sizeof text, "%d", *static_cast<int*>(place));
      out += text;
      break;
    case PT_FLOAT:
      // Padded to eleven places: 1.5 comes out as four spaces and 1.50000.
      std::snprintf(text, sizeof text, "%11.5f", *static_cast<double*>(place));
      out += text;
      break;
    case PT_STRING:
    case PT_FILENAME:
      out += "\"";
      out += static_cast<LPCSTR>(*static_cast<CString*>(place));
      out += "\"";
      break;
    case PT_INTARRAY: {
      const CDWordArray* a = *static_cast<CDWordArray**>(place);
      if (!a) {
        out += kNull;
        break;
      }
      // An empty array adds nothing and shows as {}, which keeps it apart from the {NULL} of an
      // absent one.
      for (int i = 0; i < static_cast<int>(a->GetSize()); ++i) {
        std::snprintf(text, sizeof text, i ? ", %d" : "%d", static_cast<int>(a->GetAt(i)));
        out += text;
      }
      break;
    }
    case PT_STRARRAY: {
      const CStringArray* a = *static_cast<CStringArray**>(place);
      if (!a) {
        out += kNull;
        break;
      }
      for (int i = 0; i < static_cast<int>(a->GetSize()); ++i) {
        if (i) out += ", ";
        out += "\"";
        out += static_cast<LPCSTR>(a->GetAt(i));
        out += "\"";
      }
      break;
    }
    case PT_SCRIPTARRAY: {
      ScriptARRAY* a = *static_cast<ScriptARRAY**>(place);
      if (!a) {
        out += kNull;
        break;
      }
      std::snprintf(text, sizeof text, "Type = %s,  Num = %d", TypeName(a->ElementCode).c_str(),
                    static_cast<int>(a->GetSize()));
      out += text;
      for (int i = 0; i < static_cast<int>(a->GetSize()); ++i) {
        std::snprintf(text, sizeof text, "[%d]", i);
        out += "\n" + Indent(level + 1) + text;
        DumpObject(a->GetObjectAt(i), out, level + 1);
      }
      // After the last element the closing brace goes on a line of its own; an empty array keeps
      // it on the line of the header.
      if (a->GetSize() > 0) out += "\n" + Indent(level);
      break;
    }
    case PT_SUBOBJECT: {
      // The switch is embedded in the object, so place is its own address and not, as for the
      // arrays, the address of a pointer.
      auto* sw = static_cast<ScriptSWITCH*>(place);
      std::snprintf(text, sizeof text, "Type = %s,  ", TypeName(sw->ClassCode).c_str());
      out += text;
      DumpObject(sw->Object, out, level);
      break;
    }
    default:
      if (type >= PT_OBJECT) DumpObject(*static_cast<ScriptBASE**>(place), out, level);
      break;
  }
}

struct RowSTATE {
  std::string* out;
  int level;
};

void DumpRow(ScriptBASE* object, int, const PropertyRow* row, void* user) {
  auto* s = static_cast<RowSTATE*>(user);
  *s->out += Indent(s->level) + row->Name + "(" + TypeName(row->Type) + ") = {";
  DumpValue(row->Type, object->PropertyPlace(row), *s->out, s->level);
  *s->out += "}\n";
}

void DumpBody(ScriptBASE* object, std::string& out, int level) {
  out += Indent(level) + "Built in properties :\n" + Indent(level) + "{\n";
  RowSTATE state{&out, level + 1};
  object->EnumProperties(&DumpRow, &state);
  out += Indent(level) + "}\n" + Indent(level) + "User defined properties :\n" + Indent(level) + "{\n";
  if (object->m_pUserProps) {
    for (int i = 0; i < static_cast<int>(object->m_pUserProps->GetSize()); ++i) {
      auto* p = static_cast<UserPROP*>(object->m_pUserProps->GetAt(i));
      out += Indent(level + 1) + static_cast<LPCSTR>(p->Name) + "(" + TypeName(p->Type) + ") = {";
      // UserPROP has a separate member for each kind of value, so the type picks the address to
      // print. A type without a case here leaves place null, and the row shows empty braces.
      void* place = nullptr;
      switch (p->Type) {
        case PT_INT: place = &p->IntValue; break;
        case PT_FLOAT: place = &p->FloatValue; break;
        case PT_STRING:
        case PT_FILENAME: place = &p->StrValue; break;
        case PT_INTARRAY: place = &p->IntArray; break;
        case PT_STRARRAY: place = &p->StrArray; break;
        default: place = p->Type >= PT_OBJECT ? static_cast<void*>(&p->Object) : nullptr; break;
      }
      if (place) DumpValue(p->Type, place, out, level + 1);
      out += "}\n";
    }
  }
  out += Indent(level) + "}\n";
}

}  // namespace

std::string DumpProperties(ScriptBASE* object) {
  std::string out;
  if (object) DumpBody(object, out, 0);
  return out;
}
