#include "templates/templates.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "templates/template_funcs.hpp"
#include "config/files.hpp"
#include "util/text.hpp"
#include "util/fs_path.hpp"

namespace vostek::templates {
namespace {

using templates::EvalError;
using templates::Value;

const char* KindName(Value::Kind k) {
  switch (k) {
    case Value::Kind::Null: return "nil";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Int: return "int";
    case Value::Kind::String: return "string";
    case Value::Kind::Html: return "HTML";
    case Value::Kind::Time: return "time";
    case Value::Kind::List: return "list";
    case Value::Kind::Map: return "map";
  }
  return "?";
}

[[noreturn]] void WrongType(const char* fn, const char* want, const Value& got) {
  throw EvalError{std::string("error calling ") + fn + ": wrong type for value; expected " + want + "; got " +
                  KindName(got.kind)};
}

const std::string& Str(const char* fn, const Value& v) {
  if (v.kind != Value::Kind::String && v.kind != Value::Kind::Html) WrongType(fn, "string", v);
  return v.s;
}

std::int64_t Int(const char* fn, const Value& v) {
  if (v.kind != Value::Kind::Int) WrongType(fn, "int", v);
  return v.i;
}

bool Bool(const char* fn, const Value& v) {
  if (v.kind != Value::Kind::Bool) WrongType(fn, "bool", v);
  return v.b;
}

std::chrono::system_clock::time_point Time(const char* fn, const Value& v) {
  if (v.kind != Value::Kind::Time) WrongType(fn, "time", v);
  return v.t;
}

std::vector<std::string> Strings(const char* fn, const Value& v) {
  std::vector<std::string> out;
  if (v.kind == Value::Kind::Null) return out;
  if (v.kind != Value::Kind::List) WrongType(fn, "list of strings", v);
  for (const auto& e : v.list) out.push_back(Str(fn, e));
  return out;
}

std::atomic<std::shared_ptr<const TemplateSet>> installed;

}  // namespace

templates::FuncMap TemplateFuncs() {
  templates::FuncMap m;
  m["EqStr"] = {3, [](const std::vector<Value>& a) {
                  return Value::Str(ChooseText(Bool("EqStr", a[0]), Str("EqStr", a[1]), Str("EqStr", a[2])));
                }};
  m["Defstr"] = {1, [](const std::vector<Value>& a) { return Value::Str(TextAsGiven(Str("Defstr", a[0]))); }};
  m["InArr"] = {
      2, [](const std::vector<Value>& a) { return Value::Bool(IsInList(Str("InArr", a[0]), Strings("InArr", a[1]))); }};
  m["add"] = {2, [](const std::vector<Value>& a) { return Value::Int(AddInts(Int("add", a[0]), Int("add", a[1]))); }};
  m["isset"] = {1, [](const std::vector<Value>& a) {
                  const Value& v = a[0];
                  bool unset = v.kind == Value::Kind::Null || (v.kind == Value::Kind::String && v.s.empty());
                  return Value::Bool(!unset);
                }};
  m["nowInt"] = {0, [](const std::vector<Value>&) { return Value::Int(NowUnixSeconds()); }};
  m["str2int"] = {1, [](const std::vector<Value>& a) { return Value::Int(ParseIntOrZero(Str("str2int", a[0]))); }};
  m["page"] = {3, [](const std::vector<Value>& a) {
                 return Value::TrustedHtml(PageBar(Int("page", a[0]), Int("page", a[1]), Str("page", a[2])));
               }};
  m["time2int"] = {1, [](const std::vector<Value>& a) { return Value::Int(UnixSeconds(Time("time2int", a[0]))); }};
  m["time2str"] = {2, [](const std::vector<Value>& a) {
                     return Value::Str(FormatTime(Time("time2str", a[0]), Str("time2str", a[1])));
                   }};
  m["upper"] = {1, [](const std::vector<Value>& a) { return Value::Str(UpperCase(Str("upper", a[0]))); }};
  m["lower"] = {1, [](const std::vector<Value>& a) { return Value::Str(LowerCase(Str("lower", a[0]))); }};
  m["HtmlC"] = {1, [](const std::vector<Value>& a) { return Value::TrustedHtml(UnescapeHtml(Str("HtmlC", a[0]))); }};
  return m;
}

bool ParseTemplateFiles(const std::vector<std::string>& files, TemplateSet& set, std::string& error) {
  for (const auto& file : files) {
    templates::FuncMap funcs = TemplateFuncs();
    std::string body;
    if (!ReadWholeFile(file, body)) {
      error = "open " + file + ": cannot be read";
      return false;
    }
    size_t slash = file.find_last_of('/');
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    auto t = templates::Template::Parse(name, body, funcs, error);
    if (!t) return false;
    set[name] = std::move(t);
  }
  return true;
}

bool LoadTemplates(const std::string& folder, TemplateSet& set, std::string& error) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(PathOf(folder), ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::string name = TextOf(it->path().filename());
    if (!text::EndsWith(name, ".html")) continue;
    std::string path = folder + "/" + name;
    if (config::IsDirectory(path)) continue;
    files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return ParseTemplateFiles(files, set, error);
}

void InstallTemplates(TemplateSet set) { installed.store(std::make_shared<const TemplateSet>(std::move(set))); }

bool RenderTemplate(const std::string& name, std::string& html, std::string& error) {
  auto set = installed.load();
  if (!set) {
    error = "html/template: \"" + name + "\" is undefined";
    return false;
  }
  auto it = set->find(name);
  if (it == set->end()) {
    error = "html/template: \"" + name + "\" is undefined";
    return false;
  }
  return it->second->Execute(templates::Value::Map({}), html, error);
}

}  // namespace vostek::templates
