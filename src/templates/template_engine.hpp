// A small HTML template engine for the interface pages.
//
// Text outside "{{ … }}" is copied as is. Actions: a pipeline of commands ("f a b | g"), whose
// value is inserted; "if/else if/else/end", "range/else/end", "with/else/end"; variables
// ("$x := …", "$" is the data); fields of the data (".a.b"); comments "{{/* … */}}"; and "{{-" /
// "-}}" to trim the white space beside an action. Functions are looked up at parse time, so a
// template that calls an unknown function does not parse.
//
// Inserted values are escaped for HTML; inside a <script> element they are written as JSON
// literals instead, so a value is data there and never code. A value marked as trusted HTML is
// inserted as it is in ordinary text.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vostek::templates {

struct Value {
  enum class Kind { Null, Bool, Int, String, Html, Time, List, Map };
  Kind kind = Kind::Null;
  bool b = false;
  std::int64_t i = 0;
  std::string s;  // String and Html
  std::chrono::system_clock::time_point t{};
  std::vector<Value> list;
  std::map<std::string, Value> map;

  static Value Bool(bool v) {
    Value x;
    x.kind = Kind::Bool;
    x.b = v;
    return x;
  }
  static Value Int(std::int64_t v) {
    Value x;
    x.kind = Kind::Int;
    x.i = v;
    return x;
  }
  static Value Str(std::string v) {
    Value x;
    x.kind = Kind::String;
    x.s = std::move(v);
    return x;
  }
  static Value TrustedHtml(std::string v) {
    Value x;
    x.kind = Kind::Html;
    x.s = std::move(v);
    return x;
  }
  static Value Time(std::chrono::system_clock::time_point v) {
    Value x;
    x.kind = Kind::Time;
    x.t = v;
    return x;
  }
  static Value List(std::vector<Value> v) {
    Value x;
    x.kind = Kind::List;
    x.list = std::move(v);
    return x;
  }
  static Value Map(std::map<std::string, Value> v) {
    Value x;
    x.kind = Kind::Map;
    x.map = std::move(v);
    return x;
  }
};

// A function's failure while a page is rendered (wrong argument types, index out of range).
struct EvalError {
  std::string message;
};

struct Function {
  int arity = 0;                                         // -1: any number of arguments
  std::function<Value(const std::vector<Value>&)> call;  // may throw EvalError
};
using FuncMap = std::map<std::string, Function>;

struct ParsedTemplate;

class Template {
 public:
  // Parses the text; on failure returns null with the error ("template: NAME:LINE: …").
  static std::shared_ptr<const Template> Parse(const std::string& name, const std::string& text, const FuncMap& funcs,
                                               std::string& error);
  // Renders with the data; false with the error when a function or a field access fails.
  bool Execute(const Value& data, std::string& out, std::string& error) const;
  const std::string& Name() const { return name_; }
  ~Template();

 private:
  Template() = default;
  std::string name_;
  FuncMap funcs_;
  std::unique_ptr<ParsedTemplate> root_;
};

// Whether a value counts as true for "if", "with", "and", "or", "not": false, 0, null and empty
// texts, lists and maps do not.
bool IsTruthy(const Value& v);
// The plain text of a value as it is inserted before escaping.
std::string ToText(const Value& v);
std::string EscapeHtml(const std::string& s);

}  // namespace vostek::templates
