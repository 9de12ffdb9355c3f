#include "templates/template_engine.hpp"

#include <boost/json.hpp>
#include <cctype>
#include <ctime>

#include "util/json.hpp"
#include "util/text.hpp"

namespace vostek::templates {

// ---------------------------------------------------------------------------------------------
// Parse tree

namespace {

enum class Ctx { Html, Script };

struct Pipeline;

struct Operand {
  enum class Kind { Dot, Field, Var, Literal, Func, Sub };
  Kind kind = Kind::Dot;
  std::string name;                 // variable or function name
  std::vector<std::string> fields;  // .a.b after the dot or the variable
  Value literal;
  std::shared_ptr<Pipeline> sub;
};

struct Command {
  std::vector<Operand> operands;
};

struct Pipeline {
  std::vector<std::string> decl;  // declared or assigned variables
  bool assign = false;            // "=" rather than ":="
  std::vector<Command> cmds;
  int line = 0;
};

struct Node;
using NodeList = std::vector<Node>;

struct Node {
  enum class Kind { Text, Action, If, Range, With };
  Kind kind = Kind::Text;
  std::string text;
  Pipeline pipe;
  Ctx ctx = Ctx::Html;
  std::shared_ptr<NodeList> list;
  std::shared_ptr<NodeList> elseList;
};

// ---------------------------------------------------------------------------------------------
// Lexing: the source becomes text items and action items (token lists).

struct Token {
  enum class Kind { Ident, Field, Dot, Var, String, Number, Pipe, LParen, RParen, Comma, Declare, Assign };
  Kind kind;
  std::string text;                 // identifier, variable name, string value
  std::vector<std::string> fields;  // for Field and Var
  std::int64_t number = 0;
};

struct Item {
  bool isAction = false;
  std::string text;
  std::vector<Token> tokens;
  int line = 1;
};

struct ParseFailure {
  int line;
  std::string message;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

class Lexer {
 public:
  explicit Lexer(const std::string& src) : s_(src) {}

  std::vector<Item> Run() {
    std::vector<Item> items;
    while (pos_ < s_.size()) {
      size_t open = s_.find("{{", pos_);
      std::string text = s_.substr(pos_, open == std::string::npos ? std::string::npos : open - pos_);
      int textLine = line_;
      Advance(text.size());
      if (open == std::string::npos) {
        Push(items, text, textLine);
        break;
      }
      // "{{- " trims the white space before the action.
      bool trimLeft = pos_ + 3 < s_.size() && s_[pos_ + 2] == '-' && IsSpace(s_[pos_ + 3]);
      if (trimLeft) {
        while (!text.empty() && IsSpace(text.back())) text.pop_back();
      }
      Push(items, text, textLine);
      int actionLine = line_;
      Advance(trimLeft ? 3 : 2);
      bool trimRight = false;
      Item action;
      action.isAction = true;
      action.line = actionLine;
      SkipSpace();
      if (s_.compare(pos_, 2, "/*") == 0) {
        size_t end = s_.find("*/", pos_ + 2);
        if (end == std::string::npos) throw ParseFailure{actionLine, "unclosed comment"};
        Advance(end + 2 - pos_);
        trimRight = CloseAction(actionLine, true);
      } else {
        while (true) {
          SkipSpace();
          if (pos_ >= s_.size()) throw ParseFailure{actionLine, "unclosed action"};
          if (AtClose()) {
            trimRight = CloseAction(actionLine, false);
            break;
          }
          action.tokens.push_back(NextToken());
        }
        if (action.tokens.empty()) throw ParseFailure{actionLine, "missing value for command"};
        items.push_back(std::move(action));
      }
      if (trimRight) {
        while (pos_ < s_.size() && IsSpace(s_[pos_])) Advance(1);
      }
    }
    return items;
  }

 private:
  void Push(std::vector<Item>& items, const std::string& text, int line) {
    if (text.empty()) return;
    Item it;
    it.text = text;
    it.line = line;
    items.push_back(std::move(it));
  }

  void Advance(size_t n) {
    for (size_t i = 0; i < n && pos_ < s_.size(); ++i, ++pos_) {
      if (s_[pos_] == '\n') ++line_;
    }
  }

  void SkipSpace() {
    while (pos_ < s_.size() && IsSpace(s_[pos_])) Advance(1);
  }

  bool AtClose() const {
    if (s_.compare(pos_, 2, "}}") == 0) return true;
    return s_.compare(pos_, 3, "-}}") == 0 && pos_ > 0 && IsSpace(s_[pos_ - 1]);
  }

  // Consumes "}}" or " -}}"; true when the close trims the following white space.
  bool CloseAction(int actionLine, bool comment) {
    SkipSpace();
    if (s_.compare(pos_, 2, "}}") == 0) {
      Advance(2);
      return false;
    }
    if (s_.compare(pos_, 3, "-}}") == 0) {
      Advance(3);
      return true;
    }
    throw ParseFailure{actionLine, comment ? "comment ends before closing delimiter" : "unclosed action"};
  }

  std::vector<std::string> FieldChain() {
    std::vector<std::string> fields;
    while (pos_ + 1 < s_.size() && s_[pos_] == '.' && IsIdentStart(s_[pos_ + 1])) {
      Advance(1);
      size_t start = pos_;
      while (pos_ < s_.size() && IsIdentChar(s_[pos_])) Advance(1);
      fields.push_back(s_.substr(start, pos_ - start));
    }
    return fields;
  }

  Token NextToken() {
    char c = s_[pos_];
    Token t{Token::Kind::Ident, {}, {}, 0};
    if (c == '|') {
      Advance(1);
      t.kind = Token::Kind::Pipe;
      return t;
    }
    if (c == '(') {
      Advance(1);
      t.kind = Token::Kind::LParen;
      return t;
    }
    if (c == ')') {
      Advance(1);
      t.kind = Token::Kind::RParen;
      return t;
    }
    if (c == ',') {
      Advance(1);
      t.kind = Token::Kind::Comma;
      return t;
    }
    if (c == ':' && s_.compare(pos_, 2, ":=") == 0) {
      Advance(2);
      t.kind = Token::Kind::Declare;
      return t;
    }
    if (c == '=') {
      Advance(1);
      t.kind = Token::Kind::Assign;
      return t;
    }
    if (c == '"') return StringToken();
    if (c == '`') {
      size_t end = s_.find('`', pos_ + 1);
      if (end == std::string::npos) throw ParseFailure{line_, "unterminated raw quoted string"};
      t.kind = Token::Kind::String;
      t.text = s_.substr(pos_ + 1, end - pos_ - 1);
      Advance(end + 1 - pos_);
      return t;
    }
    if (c == '.') {
      if (pos_ + 1 < s_.size() && IsIdentStart(s_[pos_ + 1])) {
        t.kind = Token::Kind::Field;
        t.fields = FieldChain();
        return t;
      }
      Advance(1);
      t.kind = Token::Kind::Dot;
      return t;
    }
    if (c == '$') {
      Advance(1);
      size_t start = pos_;
      while (pos_ < s_.size() && IsIdentChar(s_[pos_])) Advance(1);
      t.kind = Token::Kind::Var;
      t.text = "$" + s_.substr(start, pos_ - start);
      t.fields = FieldChain();
      return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        ((c == '-' || c == '+') && pos_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1])))) {
      size_t start = pos_;
      Advance(1);
      while (pos_ < s_.size() && (IsIdentChar(s_[pos_]) || s_[pos_] == '.')) Advance(1);
      std::string num = s_.substr(start, pos_ - start);
      if (!text::ParseInt(num, t.number)) throw ParseFailure{line_, "bad number syntax: \"" + num + "\""};
      t.kind = Token::Kind::Number;
      return t;
    }
    if (IsIdentStart(c)) {
      size_t start = pos_;
      while (pos_ < s_.size() && IsIdentChar(s_[pos_])) Advance(1);
      t.kind = Token::Kind::Ident;
      t.text = s_.substr(start, pos_ - start);
      return t;
    }
    throw ParseFailure{line_, std::string("unexpected \"") + c + "\" in command"};
  }

  Token StringToken() {
    Token t{Token::Kind::String, {}, {}, 0};
    Advance(1);
    while (true) {
      if (pos_ >= s_.size() || s_[pos_] == '\n') throw ParseFailure{line_, "unterminated quoted string"};
      char c = s_[pos_];
      Advance(1);
      if (c == '"') return t;
      if (c != '\\') {
        t.text += c;
        continue;
      }
      if (pos_ >= s_.size()) throw ParseFailure{line_, "unterminated quoted string"};
      char e = s_[pos_];
      Advance(1);
      switch (e) {
        case 'n': t.text += '\n'; break;
        case 't': t.text += '\t'; break;
        case 'r': t.text += '\r'; break;
        case '\\': t.text += '\\'; break;
        case '"': t.text += '"'; break;
        case '\'': t.text += '\''; break;
        default: throw ParseFailure{line_, std::string("unknown escape sequence: \\") + e};
      }
    }
  }

  const std::string& s_;
  size_t pos_ = 0;
  int line_ = 1;
};

// ---------------------------------------------------------------------------------------------
// Built-in functions every template has beside the named ones.

[[noreturn]] void Fail(const std::string& m) { throw EvalError{m}; }

int Compare(const Value& a, const Value& b, const char* op) {
  using K = Value::Kind;
  if (a.kind == K::Int && b.kind == K::Int) return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
  if ((a.kind == K::String || a.kind == K::Html) && (b.kind == K::String || b.kind == K::Html)) {
    return a.s < b.s ? -1 : (a.s > b.s ? 1 : 0);
  }
  if (a.kind == K::Bool && b.kind == K::Bool && (std::string(op) == "eq" || std::string(op) == "ne")) {
    return a.b == b.b ? 0 : 1;
  }
  if (a.kind == K::Time && b.kind == K::Time) return a.t < b.t ? -1 : (a.t > b.t ? 1 : 0);
  if (a.kind == K::Null && b.kind == K::Null && (std::string(op) == "eq" || std::string(op) == "ne")) return 0;
  Fail(std::string("error calling ") + op + ": incompatible types for comparison");
}

const FuncMap& Builtins() {
  static const FuncMap builtins = [] {
    FuncMap m;
    m["and"] = {-1, [](const std::vector<Value>& a) {
                  if (a.empty()) Fail("wrong number of args for and: want at least 1 got 0");
                  for (const auto& v : a)
                    if (!IsTruthy(v)) return v;
                  return a.back();
                }};
    m["or"] = {-1, [](const std::vector<Value>& a) {
                 if (a.empty()) Fail("wrong number of args for or: want at least 1 got 0");
                 for (const auto& v : a)
                   if (IsTruthy(v)) return v;
                 return a.back();
               }};
    m["not"] = {1, [](const std::vector<Value>& a) { return Value::Bool(!IsTruthy(a[0])); }};
    m["eq"] = {-1, [](const std::vector<Value>& a) {
                 if (a.size() < 2) Fail("wrong number of args for eq: want at least 2");
                 for (size_t i = 1; i < a.size(); ++i)
                   if (Compare(a[0], a[i], "eq") == 0) return Value::Bool(true);
                 return Value::Bool(false);
               }};
    m["ne"] = {2, [](const std::vector<Value>& a) { return Value::Bool(Compare(a[0], a[1], "ne") != 0); }};
    m["lt"] = {2, [](const std::vector<Value>& a) { return Value::Bool(Compare(a[0], a[1], "lt") < 0); }};
    m["le"] = {2, [](const std::vector<Value>& a) { return Value::Bool(Compare(a[0], a[1], "le") <= 0); }};
    m["gt"] = {2, [](const std::vector<Value>& a) { return Value::Bool(Compare(a[0], a[1], "gt") > 0); }};
    m["ge"] = {2, [](const std::vector<Value>& a) { return Value::Bool(Compare(a[0], a[1], "ge") >= 0); }};
    m["len"] = {1, [](const std::vector<Value>& a) {
                  const Value& v = a[0];
                  switch (v.kind) {
                    case Value::Kind::String:
                    case Value::Kind::Html: return Value::Int(static_cast<std::int64_t>(v.s.size()));
                    case Value::Kind::List: return Value::Int(static_cast<std::int64_t>(v.list.size()));
                    case Value::Kind::Map: return Value::Int(static_cast<std::int64_t>(v.map.size()));
                    default: Fail("error calling len: len of this type");
                  }
                }};
    m["index"] = {-1, [](const std::vector<Value>& a) {
                    if (a.empty()) Fail("wrong number of args for index: want at least 1 got 0");
                    Value v = a[0];
                    for (size_t k = 1; k < a.size(); ++k) {
                      if (v.kind == Value::Kind::List && a[k].kind == Value::Kind::Int) {
                        if (a[k].i < 0 || a[k].i >= static_cast<std::int64_t>(v.list.size())) {
                          Fail("error calling index: index out of range: " + std::to_string(a[k].i));
                        }
                        Value next = v.list[static_cast<size_t>(a[k].i)];
                        v = std::move(next);
                      } else if (v.kind == Value::Kind::Map && a[k].kind == Value::Kind::String) {
                        auto it = v.map.find(a[k].s);
                        Value next = it == v.map.end() ? Value() : it->second;
                        v = std::move(next);
                      } else {
                        Fail("error calling index: cannot index this value");
                      }
                    }
                    return v;
                  }};
    m["print"] = {-1, [](const std::vector<Value>& a) {
                    std::string out;
                    for (size_t k = 0; k < a.size(); ++k) {
                      bool str = a[k].kind == Value::Kind::String;
                      bool prevStr = k > 0 && a[k - 1].kind == Value::Kind::String;
                      if (k > 0 && !str && !prevStr) out += ' ';
                      out += ToText(a[k]);
                    }
                    return Value::Str(out);
                  }};
    return m;
  }();
  return builtins;
}

// ---------------------------------------------------------------------------------------------
// Parser

class Parser {
 public:
  Parser(std::vector<Item> items, const FuncMap& funcs) : items_(std::move(items)), funcs_(funcs) {}

  NodeList ParseAll() {
    vars_.push_back("$");
    std::string stop;
    NodeList list = ParseList(stop);
    if (!stop.empty()) throw ParseFailure{lastLine_, "unexpected {{" + stop + "}}"};
    return list;
  }

 private:
  // Parses nodes until an "else" or "end" action (its keyword is put into stop) or the end of
  // the items (stop stays empty).
  NodeList ParseList(std::string& stop) {
    NodeList list;
    while (i_ < items_.size()) {
      Item& it = items_[i_];
      lastLine_ = it.line;
      if (!it.isAction) {
        Node n;
        n.kind = Node::Kind::Text;
        n.text = it.text;
        TrackContext(it.text);
        list.push_back(std::move(n));
        ++i_;
        continue;
      }
      const Token& first = it.tokens.front();
      std::string kw = first.kind == Token::Kind::Ident ? first.text : std::string();
      if (kw == "end" || kw == "else") {
        stop = kw;
        return list;
      }
      ++i_;
      if (kw == "if" || kw == "range" || kw == "with") {
        list.push_back(ParseBlock(kw, it, 1));
      } else if (kw == "define" || kw == "template" || kw == "block" || kw == "break" || kw == "continue") {
        throw ParseFailure{it.line, "{{" + kw + "}} is not supported"};
      } else {
        Node n;
        n.kind = Node::Kind::Action;
        n.ctx = inScript_ ? Ctx::Script : Ctx::Html;
        size_t at = 0;
        n.pipe = ParsePipeline(it.tokens, at, it.line, true);
        if (at != it.tokens.size()) throw ParseFailure{it.line, "unexpected token in command"};
        list.push_back(std::move(n));
      }
    }
    return list;
  }

  // The block begun by the action item (its keyword at token index start - 1).
  Node ParseBlock(const std::string& kw, const Item& it, size_t start) {
    Node n;
    n.kind = kw == "if" ? Node::Kind::If : (kw == "range" ? Node::Kind::Range : Node::Kind::With);
    size_t mark = vars_.size();
    size_t at = start;
    if (at >= it.tokens.size()) throw ParseFailure{it.line, "missing value for " + kw};
    n.pipe = ParsePipeline(it.tokens, at, it.line, true);
    if (at != it.tokens.size()) throw ParseFailure{it.line, "unexpected token in " + kw};
    std::string stop;
    n.list = std::make_shared<NodeList>(ParseList(stop));
    if (stop.empty()) throw ParseFailure{lastLine_, "unexpected EOF"};
    const Item& closer = items_[i_];
    ++i_;
    if (stop == "else") {
      if (closer.tokens.size() > 1) {
        // "else if …" opens a nested block that shares this block's end.
        if (!(closer.tokens[1].kind == Token::Kind::Ident && closer.tokens[1].text == kw && kw != "range")) {
          throw ParseFailure{closer.line, "unexpected token in else"};
        }
        vars_.resize(mark);
        n.elseList = std::make_shared<NodeList>();
        n.elseList->push_back(ParseBlock(kw, closer, 2));
        return n;
      }
      vars_.resize(mark);
      std::string stop2;
      n.elseList = std::make_shared<NodeList>(ParseList(stop2));
      if (stop2 != "end")
        throw ParseFailure{lastLine_, stop2.empty() ? "unexpected EOF" : "expected end; found {{else}}"};
      const Item& end = items_[i_];
      if (end.tokens.size() != 1) throw ParseFailure{end.line, "unexpected token in end"};
      ++i_;
    } else if (closer.tokens.size() != 1) {
      throw ParseFailure{closer.line, "unexpected token in end"};
    }
    vars_.resize(mark);
    return n;
  }

  Pipeline ParsePipeline(const std::vector<Token>& toks, size_t& at, int line, bool allowDecl) {
    Pipeline p;
    p.line = line;
    // Declarations: "$x :=", "$x =", "$i, $e :=".
    if (allowDecl && at < toks.size() && toks[at].kind == Token::Kind::Var && toks[at].fields.empty()) {
      size_t k = at;
      std::vector<std::string> names{toks[k].text};
      ++k;
      if (k + 1 < toks.size() && toks[k].kind == Token::Kind::Comma && toks[k + 1].kind == Token::Kind::Var) {
        names.push_back(toks[k + 1].text);
        k += 2;
      }
      if (k < toks.size() && (toks[k].kind == Token::Kind::Declare || toks[k].kind == Token::Kind::Assign)) {
        p.assign = toks[k].kind == Token::Kind::Assign;
        p.decl = names;
        at = k + 1;
        for (const auto& name : names) {
          if (p.assign && !Declared(name)) throw ParseFailure{line, "undefined variable \"" + name + "\""};
        }
      }
    }
    while (true) {
      Command c;
      while (at < toks.size() && toks[at].kind != Token::Kind::Pipe && toks[at].kind != Token::Kind::RParen) {
        c.operands.push_back(ParseOperand(toks, at, line));
      }
      if (c.operands.empty()) throw ParseFailure{line, "missing value for command"};
      if (c.operands.size() > 1 && c.operands[0].kind != Operand::Kind::Func) {
        throw ParseFailure{line, "can't give argument to non-function"};
      }
      p.cmds.push_back(std::move(c));
      if (at < toks.size() && toks[at].kind == Token::Kind::Pipe) {
        ++at;
        continue;
      }
      break;
    }
    for (size_t k = 1; k < p.cmds.size(); ++k) {
      if (p.cmds[k].operands[0].kind != Operand::Kind::Func) {
        throw ParseFailure{line, "non executable command in pipeline stage " + std::to_string(k + 1)};
      }
    }
    if (!p.assign) {
      for (const auto& name : p.decl) vars_.push_back(name);
    }
    return p;
  }

  Operand ParseOperand(const std::vector<Token>& toks, size_t& at, int line) {
    const Token& t = toks[at++];
    Operand o;
    switch (t.kind) {
      case Token::Kind::Dot: o.kind = Operand::Kind::Dot; return o;
      case Token::Kind::Field:
        o.kind = Operand::Kind::Field;
        o.fields = t.fields;
        return o;
      case Token::Kind::Var:
        if (!Declared(t.text)) throw ParseFailure{line, "undefined variable \"" + t.text + "\""};
        o.kind = Operand::Kind::Var;
        o.name = t.text;
        o.fields = t.fields;
        return o;
      case Token::Kind::String:
        o.kind = Operand::Kind::Literal;
        o.literal = Value::Str(t.text);
        return o;
      case Token::Kind::Number:
        o.kind = Operand::Kind::Literal;
        o.literal = Value::Int(t.number);
        return o;
      case Token::Kind::LParen: {
        o.kind = Operand::Kind::Sub;
        o.sub = std::make_shared<Pipeline>(ParsePipeline(toks, at, line, false));
        if (at >= toks.size() || toks[at].kind != Token::Kind::RParen) throw ParseFailure{line, "unclosed left paren"};
        ++at;
        return o;
      }
      case Token::Kind::Ident:
        if (t.text == "true" || t.text == "false") {
          o.kind = Operand::Kind::Literal;
          o.literal = Value::Bool(t.text == "true");
          return o;
        }
        if (t.text == "nil") {
          o.kind = Operand::Kind::Literal;
          return o;
        }
        if (!funcs_.count(t.text) && !Builtins().count(t.text)) {
          throw ParseFailure{line, "function \"" + t.text + "\" not defined"};
        }
        o.kind = Operand::Kind::Func;
        o.name = t.text;
        return o;
      default: throw ParseFailure{line, "unexpected token in operand"};
    }
  }

  bool Declared(const std::string& name) const {
    for (const auto& v : vars_)
      if (v == name) return true;
    return false;
  }

  // Follows whether the text so far leaves us inside a <script> element.
  void TrackContext(const std::string& text) {
    std::string lower = text::ToLower(text);
    size_t pos = 0;
    while (pos < lower.size()) {
      if (!inScript_) {
        size_t open = lower.find("<script", pos);
        if (open == std::string::npos) return;
        size_t after = open + 7;
        if (after < lower.size() && !(IsSpace(lower[after]) || lower[after] == '>' || lower[after] == '/')) {
          pos = after;
          continue;
        }
        size_t close = lower.find('>', after);
        if (close == std::string::npos) return;  // the tag goes on in the next text
        inScript_ = true;
        pos = close + 1;
      } else {
        size_t end = lower.find("</script", pos);
        if (end == std::string::npos) return;
        inScript_ = false;
        pos = end + 8;
      }
    }
  }

  std::vector<Item> items_;
  const FuncMap& funcs_;
  size_t i_ = 0;
  int lastLine_ = 1;
  bool inScript_ = false;
  std::vector<std::string> vars_;
};

// ---------------------------------------------------------------------------------------------
// Execution

boost::json::value ToJsonValue(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return v.b;
    case Value::Kind::Int: return v.i;
    case Value::Kind::String:
    case Value::Kind::Html: return boost::json::string(v.s);
    case Value::Kind::Time: return boost::json::string(ToText(v));
    case Value::Kind::List: {
      boost::json::array a;
      for (const auto& e : v.list) a.push_back(ToJsonValue(e));
      return a;
    }
    case Value::Kind::Map: {
      boost::json::object o;
      for (const auto& [k, e] : v.map) o[k] = ToJsonValue(e);
      return o;
    }
  }
  return nullptr;
}

class Executor {
 public:
  Executor(const FuncMap& funcs, std::string& out) : funcs_(funcs), out_(out) {}

  void Run(const NodeList& list, const Value& dot) {
    for (const Node& n : list) {
      switch (n.kind) {
        case Node::Kind::Text: out_ += n.text; break;
        case Node::Kind::Action: {
          Value v = EvalPipeline(n.pipe, dot);
          if (n.pipe.decl.empty()) Insert(v, n.ctx);
          break;
        }
        case Node::Kind::If: {
          size_t mark = vars_.size();
          Value v = EvalPipeline(n.pipe, dot);
          if (IsTruthy(v)) Run(*n.list, dot);
          else if (n.elseList) Run(*n.elseList, dot);
          vars_.resize(mark);
          break;
        }
        case Node::Kind::With: {
          size_t mark = vars_.size();
          Value v = EvalPipeline(n.pipe, dot);
          if (IsTruthy(v)) Run(*n.list, v);
          else if (n.elseList) Run(*n.elseList, dot);
          vars_.resize(mark);
          break;
        }
        case Node::Kind::Range: RunRange(n, dot); break;
      }
    }
  }

  void SetRoot(const Value& data) { vars_.push_back({"$", data}); }

 private:
  void RunRange(const Node& n, const Value& dot) {
    size_t mark = vars_.size();
    Pipeline p = n.pipe;
    std::vector<std::string> decl = p.decl;
    p.decl.clear();
    Value v = EvalPipeline(p, dot);
    std::vector<std::pair<Value, Value>> items;
    if (v.kind == Value::Kind::List) {
      for (size_t k = 0; k < v.list.size(); ++k) items.push_back({Value::Int(static_cast<std::int64_t>(k)), v.list[k]});
    } else if (v.kind == Value::Kind::Map) {
      for (const auto& [key, e] : v.map) items.push_back({Value::Str(key), e});
    } else if (v.kind == Value::Kind::Int) {
      for (std::int64_t k = 0; k < v.i; ++k) items.push_back({Value::Int(k), Value::Int(k)});
    } else if (v.kind != Value::Kind::Null) {
      Fail("range can't iterate over " + ToText(v));
    }
    if (items.empty()) {
      if (n.elseList) Run(*n.elseList, dot);
      return;
    }
    for (const auto& [key, elem] : items) {
      vars_.resize(mark);
      if (decl.size() == 1) vars_.push_back({decl[0], elem});
      if (decl.size() == 2) {
        vars_.push_back({decl[0], key});
        vars_.push_back({decl[1], elem});
      }
      Run(*n.list, elem);
    }
    vars_.resize(mark);
  }

  void Insert(const Value& v, Ctx ctx) {
    if (ctx == Ctx::Script) {
      out_ += json::Encode(ToJsonValue(v));
      return;
    }
    if (v.kind == Value::Kind::Html) out_ += v.s;
    else out_ += EscapeHtml(ToText(v));
  }

  Value EvalPipeline(const Pipeline& p, const Value& dot) {
    Value piped;
    bool hasPiped = false;
    for (const Command& c : p.cmds) {
      piped = EvalCommand(c, dot, hasPiped ? &piped : nullptr);
      hasPiped = true;
    }
    if (!p.decl.empty()) {
      for (const auto& name : p.decl) {
        if (p.assign) {
          for (auto it = vars_.rbegin(); it != vars_.rend(); ++it) {
            if (it->first == name) {
              it->second = piped;
              break;
            }
          }
        } else {
          vars_.push_back({name, piped});
        }
      }
    }
    return piped;
  }

  Value EvalCommand(const Command& c, const Value& dot, const Value* piped) {
    const Operand& head = c.operands[0];
    if (head.kind != Operand::Kind::Func) {
      if (piped) Fail("can't give argument to non-function");
      return EvalOperand(head, dot);
    }
    std::vector<Value> args;
    for (size_t k = 1; k < c.operands.size(); ++k) args.push_back(EvalOperand(c.operands[k], dot));
    if (piped) args.push_back(*piped);
    return Call(head.name, args);
  }

  Value Call(const std::string& name, const std::vector<Value>& args) {
    auto it = funcs_.find(name);
    const Function* f = it != funcs_.end() ? &it->second : nullptr;
    if (!f) {
      auto b = Builtins().find(name);
      f = &b->second;
    }
    if (f->arity >= 0 && static_cast<int>(args.size()) != f->arity) {
      Fail("wrong number of args for " + name + ": want " + std::to_string(f->arity) + " got " +
           std::to_string(args.size()));
    }
    return f->call(args);
  }

  Value EvalOperand(const Operand& o, const Value& dot) {
    switch (o.kind) {
      case Operand::Kind::Dot: return dot;
      case Operand::Kind::Field: return Fields(dot, o.fields);
      case Operand::Kind::Var:
        for (auto it = vars_.rbegin(); it != vars_.rend(); ++it) {
          if (it->first == o.name) return Fields(it->second, o.fields);
        }
        Fail("undefined variable " + o.name);
      case Operand::Kind::Literal: return o.literal;
      case Operand::Kind::Func: return Call(o.name, {});
      case Operand::Kind::Sub: return EvalPipeline(*o.sub, dot);
    }
    return {};
  }

  static Value Fields(const Value& start, const std::vector<std::string>& fields) {
    const Value* v = &start;
    static const Value null;
    for (const auto& f : fields) {
      if (v->kind == Value::Kind::Null) return null;
      if (v->kind != Value::Kind::Map) Fail("can't evaluate field " + f + " in a value that has none");
      auto it = v->map.find(f);
      if (it == v->map.end()) return null;
      v = &it->second;
    }
    return *v;
  }

  const FuncMap& funcs_;
  std::string& out_;
  std::vector<std::pair<std::string, Value>> vars_;
};

}  // namespace

struct ParsedTemplate {
  NodeList nodes;
};

Template::~Template() = default;

std::shared_ptr<const Template> Template::Parse(const std::string& name, const std::string& text, const FuncMap& funcs,
                                                std::string& error) {
  try {
    std::vector<Item> items = Lexer(text).Run();
    Parser parser(std::move(items), funcs);
    auto t = std::shared_ptr<Template>(new Template());
    t->name_ = name;
    t->funcs_ = funcs;
    t->root_ = std::make_unique<ParsedTemplate>();
    t->root_->nodes = parser.ParseAll();
    return t;
  } catch (const ParseFailure& f) {
    error = "template: " + name + ":" + std::to_string(f.line) + ": " + f.message;
    return nullptr;
  }
}

bool Template::Execute(const Value& data, std::string& out, std::string& error) const {
  std::string rendered;
  try {
    Executor ex(funcs_, rendered);
    ex.SetRoot(data);
    ex.Run(root_->nodes, data);
  } catch (const EvalError& e) {
    error = "template: " + name_ + ": " + e.message;
    return false;
  }
  out = std::move(rendered);
  return true;
}

bool IsTruthy(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: return false;
    case Value::Kind::Bool: return v.b;
    case Value::Kind::Int: return v.i != 0;
    case Value::Kind::String:
    case Value::Kind::Html: return !v.s.empty();
    case Value::Kind::Time: return true;
    case Value::Kind::List: return !v.list.empty();
    case Value::Kind::Map: return !v.map.empty();
  }
  return false;
}

std::string ToText(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: return "";
    case Value::Kind::Bool: return v.b ? "true" : "false";
    case Value::Kind::Int: return std::to_string(v.i);
    case Value::Kind::String:
    case Value::Kind::Html: return v.s;
    case Value::Kind::Time: return text::LocalTime("%Y-%m-%d %H:%M:%S %z %Z", v.t);
    case Value::Kind::List: {
      std::string out = "[";
      for (size_t k = 0; k < v.list.size(); ++k) {
        if (k) out += ' ';
        out += ToText(v.list[k]);
      }
      return out + "]";
    }
    case Value::Kind::Map: {
      std::string out = "map[";
      bool first = true;
      for (const auto& [k, e] : v.map) {
        if (!first) out += ' ';
        first = false;
        out += k + ":" + ToText(e);
      }
      return out + "]";
    }
  }
  return "";
}

std::string EscapeHtml(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      case '\0': out += "\xEF\xBF\xBD"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace vostek::templates
