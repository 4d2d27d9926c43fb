// Qarno::Variable - the engine's named, typed value and value tree.
//
// A variable is a scalar, a text, a native object pointer, a script
// function reference, a structure of named members, or an array of
// elements; it is the one value type passed between scripts and native
// code. The type word's low byte is the kind, bit 0x100 marks an array. An
// array always has its count member "#" (kind 10); an array of structures
// also has a template structure that every new element copies. Elements
// are named "[0]", "[1]", ...
//
// A variable owns everything below it (children, template, count member,
// text copies); copies are deep. A lookup that finds nothing answers the
// shared null variable sNull (kind 0), which callers must never write: test
// a result against it before writing into it.
//
// Cost: one heap block per child and per text copy; lookups are linear in
// the number of children. Paths: "a.b", "list[3].name", "list#"; each path
// element is at most 1023 characters (longer ones find nothing).
#pragma once

#include "Common/Array.h"
#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

class Variable {
 public:
  enum Kind {
    _TYPE_NULL = 0,
    _TYPE_NONE = 1,
    _TYPE_BOOL = 2,
    _TYPE_CHAR = 3,
    _TYPE_INT8 = 4,
    _TYPE_INT16 = 5,
    _TYPE_INT32 = 6,
    _TYPE_INT64 = 7,
    _TYPE_UINT8 = 8,
    _TYPE_UINT16 = 9,
    _TYPE_UINT32 = 10,
    _TYPE_UINT64 = 11,
    _TYPE_FLOAT = 12,
    _TYPE_DOUBLE = 13,
    _TYPE_ANSISTRING = 14,
    _TYPE_STRING = 15,
    _TYPE_OBJECT = 16,
    _TYPE_FUNCTION = 17,
    _TYPE_STRUCTURE = 128,
    _TYPE_ARRAY = 0x100,
  };

  // The value field: 8 bytes read according to the kind.
  union Value {
    _byte mBool;
    _word mChar;
    signed char mInt8;
    short mInt16;
    int mInt32;
    long long mInt64;
    _byte mUInt8;
    _word mUInt16;
    _dword mUInt32;
    _qword mUInt64;
    float mFloat;
    double mDouble;
    struct {
      _byte* mBytes;
      _dword mLength;
    } mAnsi;
    wchar_t* mText;
    void* mObject;
    int mFunction;
  };

  Variable();
  Variable(StringPtr name, _dword type);
  Variable(const Variable& other);
  ~Variable();

  // Deep copy; safe when `other` is this variable or lies below it.
  Variable& operator=(const Variable& other);

  // Frees texts and everything below; name empty; type, value and key 0.
  void Clear();
  // Clear, then name and type with the count member and template an array
  // gets from the (name, type) constructor.
  void Reset(StringPtr name, _dword type);

  const String& GetName() const { return mName; }
  void SetName(StringPtr name) { mName.Assign(name, (_dword) -1); }
  _dword GetType() const { return mType; }
  _dword GetKind() const { return mType & 0xFF; }
  Value& GetValue() { return mValue; }
  const Value& GetValue() const { return mValue; }
  double GetKeyNumber() const { return mKeyNumber; }
  bool IsKeyNumber() const { return mKeyIsNumber != 0; }
  void SetKeyNumber(double key) {
    mKeyNumber = key;
    mKeyIsNumber = 1;
  }
  // True for the shared null variable (not for any other variable of kind 0).
  bool IsNull() const { return this == &sNull; }

  // Kind 15 only: a copy of the text (null pointer for an empty text).
  void SetString(StringPtr text);
  // Kind 14 only: a copy of `length` bytes.
  void SetAnsiString(const void* bytes, _dword length);
  // Kind 15: the text; any other kind: the empty text.
  StringPtr GetString() const;
  const _byte* GetAnsiString() const { return GetKind() == _TYPE_ANSISTRING ? mValue.mAnsi.mBytes : _null; }
  _dword GetAnsiLength() const { return GetKind() == _TYPE_ANSISTRING ? mValue.mAnsi.mLength : 0; }

  int GetInt() const;
  double GetDouble() const;
  long long GetInt64() const;
  _qword GetUInt64() const;

  bool IsArray() const { return (mType & _TYPE_ARRAY) != 0; }
  bool IsStructure() const { return (mType & 0xFF) == _TYPE_STRUCTURE; }

  _dword GetChildCount() const { return mChildren.Length(); }
  Variable* GetTemplate() const { return mTemplate; }
  Variable* GetCountMember() const { return mCount; }
  // The child at `index`, or sNull.
  Variable& GetElement(int index);
  const Variable& GetElement(int index) const;

  // The variable a path names, or sNull.
  Variable& FindByPath(StringPtr path);
  // Creates (or finds) the member a path names, making missing parents
  // structures; sNull when it cannot be made.
  Variable& AddMember(StringPtr path, _dword type);
  // Appends n elements to an array (template copies for structures).
  void AddElements(_dword n);

  // The shared null variable and the script host's variable of kind none.
  static Variable sNull;
  static Variable sNone;

 private:
  void CopyFrom(const Variable& other);
  void TakeFrom(Variable& other);
  void FreeText();
  void BuildParts();
  Variable* FindChild(StringPtr name) const;

  String mName;
  _dword mType;
  Value mValue;
  double mKeyNumber;
  _byte mKeyIsNumber;
  Variable* mTemplate;
  Variable* mCount;
  Array<Variable*> mChildren;
};

}  // namespace Qarno
