// Parser of the readable form description: a small hand-written lexer and a
// recursive-descent parser that builds the component tree the writer serialises.
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>

#include "tools/formc/form_text.h"

namespace formc {
namespace {

using plat::form::Component;
using plat::form::Property;
using plat::form::Value;

enum class Tok { End, Word, Integer, String, Symbol };

struct Token {
    Tok kind = Tok::End;
    std::string text; // word, symbol, or decoded string
    int64_t integer = 0;
    int line = 1, column = 1;
};

// Words start with a letter or underscore and may go on with digits and dots, so a dotted property
// name such as Picture.Data lexes as one word.
bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// Compares a token's text with a keyword byte by byte through tolower; it decides keywords such as
// object, end, True and nil, and also catches a property given twice in different case.
bool SameWord(const std::string& a, const char* b) {
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Recursive-descent parser with one token of lookahead in tok_: each parse method starts with tok_
// on its first token and leaves tok_ on the token after what it consumed.
class Parser {
public:
    // Reading the first token here lets Parse test it at once; the parser keeps references to
    // source and its text, so source must outlive it.
    explicit Parser(const Source& source) : src_(source), s_(source.text) { Advance(); }

    Result Parse() {
        Result result;
        // ReadFile records embedded files through result_, which points at this local and is valid
        // only while Parse runs.
        result_ = &result;
        if (!IsWord("object")) Fail(tok_, "a form description begins with 'object'");
        result.root = ParseObject(1);
        if (tok_.kind != Tok::End) Fail(tok_, "unexpected text after the last 'end'");
        return result;
    }

private:
    [[noreturn]] void Fail(const Token& at, const std::string& what) const {
        throw plat::Error(src_.displayName + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
                          ": " + what);
    }

    // --- lexer ---------------------------------------------------------------

    char Peek(size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }

    // All movement through the text goes through Step, so line and column stay in step with pos_;
    // column counts bytes, and a newline resets it to 1.
    void Step() {
        if (s_[pos_] == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        ++pos_;
    }

    // Whitespace and // comments may alternate any number of times, so the loop repeats until the
    // next character starts neither.
    void SkipBlanks() {
        for (;;) {
            while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_])))
                Step();
            if (Peek() == '/' && Peek(1) == '/') {
                while (pos_ < s_.size() && s_[pos_] != '\n')
                    Step();
                continue;
            }
            return;
        }
    }

    void Advance() {
        SkipBlanks();
        tok_ = Token{};
        // The position is taken after blanks are skipped, so errors point at the token's first
        // character.
        tok_.line = line_;
        tok_.column = column_;
        if (pos_ >= s_.size()) return;
        char c = s_[pos_];
        if (IsWordStart(c)) {
            tok_.kind = Tok::Word;
            while (pos_ < s_.size() && IsWordChar(s_[pos_])) {
                tok_.text += s_[pos_];
                Step();
            }
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '$' ||
                   ((c == '-' || c == '+') &&
                    (std::isdigit(static_cast<unsigned char>(Peek(1))) || Peek(1) == '$'))) {
            // A sign belongs to a number only when a digit or '$' follows it; a lone + stays a
            // Symbol, which is what joins string pieces.
            LexInteger();
        } else if (c == '\'' || c == '#') {
            LexString();
        } else {
            tok_.kind = Tok::Symbol;
            tok_.text = std::string(1, c);
            Step();
        }
    }

    // Reads an optional sign, an optional $ for base 16, then the digits; "-$1F" gives base 16,
    // the digit string "-1F" and the value -31.
    void LexInteger() {
        tok_.kind = Tok::Integer;
        bool negative = false;
        if (Peek() == '-' || Peek() == '+') {
            negative = Peek() == '-';
            Step();
        }
        int base = 10;
        if (Peek() == '$') {
            base = 16;
            Step();
        }
        size_t start = pos_;
        // In base 10 the scan stops at the first hex letter, so "12ab" ends at 'a' and the check
        // below rejects it as running into other characters.
        while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_])) &&
               (base == 16 || std::isdigit(static_cast<unsigned char>(s_[pos_]))))
            Step();
        // The minus sign stays in the string handed to from_chars, so the most negative 64-bit
        // value, whose magnitude alone does not fit, still parses.
        std::string digits = (negative ? "-" : "") + s_.substr(start, pos_ - start);
        if (pos_ == start) Fail(tok_, "an integer needs digits");
        if (IsWordChar(Peek())) Fail(tok_, "an integer runs into other characters");
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), tok_.integer, base);
        if (ec != std::errc() || end != digits.data() + digits.size())
            Fail(tok_, "integer " + digits + " does not fit in 64 bits");
    }

    // 'text' with '' for a quote, and #nn character codes, in any sequence.
    void LexString() {
        // Quoted pieces and #codes follow each other with no separator, so 'It''s'#13'ok' decodes
        // to It's, byte 13, ok; the string ends at the first character that starts neither.
        tok_.kind = Tok::String;
        for (;;) {
            if (Peek() == '\'') {
                Step();
                for (;;) {
                    if (pos_ >= s_.size() || Peek() == '\n') Fail(tok_, "a string is not closed on its line");
                    if (Peek() == '\'') {
                        if (Peek(1) == '\'') {
                            tok_.text += '\'';
                            Step();
                            Step();
                            continue;
                        }
                        Step();
                        break;
                    }
                    tok_.text += s_[pos_];
                    Step();
                }
            } else if (Peek() == '#') {
                Step();
                int code = 0;
                size_t start = pos_;
                // The digit loop stops as soon as the code passes 255, so "#256" fails on reaching
                // 256 and a long run of digits is not read to its end.
                while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(Peek())) && code <= 255) {
                    code = code * 10 + (Peek() - '0');
                    Step();
                }
                if (pos_ == start || code > 255) Fail(tok_, "a character code is #0 to #255");
                tok_.text += char(code);
            } else {
                return;
            }
        }
    }

    // --- parser --------------------------------------------------------------

    bool IsWord(const char* w) const { return tok_.kind == Tok::Word && SameWord(tok_.text, w); }
    bool IsSymbol(char c) const { return tok_.kind == Tok::Symbol && tok_.text[0] == c; }

    std::string ExpectName(const char* what) {
        if (tok_.kind != Tok::Word) Fail(tok_, std::string("expected ") + what);
        std::string w = tok_.text;
        Advance();
        return w;
    }

    void ExpectSymbol(char c) {
        if (!IsSymbol(c)) Fail(tok_, std::string("expected '") + c + "'");
        Advance();
    }

    // Called with tok_ on the word object; depth is 1 for the root and grows by one per nested
    // object, and past 64 the parse stops.
    Component ParseObject(int depth) {
        if (depth > 64) Fail(tok_, "objects are nested too deeply");
        Advance(); // 'object'
        Component c;
        std::string first = ExpectName("a component name");
        // "object a: TB" gives name a and class TB; "object TB" gives an unnamed component of
        // class TB.
        if (IsSymbol(':')) {
            Advance();
            c.name = first;
            c.className = ExpectName("a class name");
        } else {
            c.className = first; // an unnamed component
        }
        for (;;) {
            // end and object are tested before properties, so neither word can name a property.
            if (IsWord("end")) {
                Advance();
                return c;
            }
            if (IsWord("object")) {
                c.children.push_back(ParseObject(depth + 1));
                continue;
            }
            if (tok_.kind != Tok::Word) Fail(tok_, "expected a property, 'object' or 'end'");
            Token at = tok_;
            Property p;
            p.name = ExpectName("a property name");
            // A linear, case-insensitive scan, so Caption and caption clash; the error points at
            // the second name, and properties and children keep their order of appearance.
            for (const Property& other : c.properties)
                if (SameWord(other.name, p.name.c_str())) Fail(at, "property " + p.name + " is given twice");
            ExpectSymbol('=');
            // ParseValue gets the object's depth, so object nesting and list nesting share the
            // limit of 64.
            p.value = ParseValue(depth);
            c.properties.push_back(std::move(p));
        }
    }

    Value ParseValue(int depth) {
        if (depth > 64) Fail(tok_, "lists are nested too deeply");
        Value v;
        switch (tok_.kind) {
        case Tok::End: Fail(tok_, "expected a value");
        case Tok::Integer:
            v.kind = Value::Kind::Int;
            v.integer = tok_.integer;
            Advance();
            return v;
        case Tok::String:
            v.kind = Value::Kind::String;
            v.text = tok_.text;
            Advance();
            // Pieces joined with + become one value, so 'ab' + 'cd' gives abcd; only a string may
            // follow each +.
            while (IsSymbol('+')) {
                Advance();
                if (tok_.kind != Tok::String) Fail(tok_, "expected a string after '+'");
                v.text += tok_.text;
                Advance();
            }
            return v;
        case Tok::Word: return ParseWordValue();
        case Tok::Symbol: break;
        }
        // Set elements are names separated by commas; [] is an empty set, and a name must follow
        // every comma, so a trailing comma fails.
        if (IsSymbol('[')) {
            v.kind = Value::Kind::Set;
            Advance();
            if (IsSymbol(']')) {
                Advance();
                return v;
            }
            for (;;) {
                v.set.push_back(ExpectName("a set element"));
                if (IsSymbol(']')) {
                    Advance();
                    return v;
                }
                ExpectSymbol(',');
            }
        }
        if (IsSymbol('(')) {
            v.kind = Value::Kind::List;
            Advance();
            // List items have no separators; reaching the end of input inside a list fails in the
            // nested ParseValue with "expected a value".
            while (!IsSymbol(')'))
                v.list.push_back(ParseValue(depth + 1));
            Advance();
            return v;
        }
        if (IsSymbol('{')) return ParseHex();
        Fail(tok_, "expected a value");
    }

    Value ParseWordValue() {
        Value v;
        std::string word = tok_.text;
        Advance();
        if (SameWord(word, "True") || SameWord(word, "False")) {
            v.kind = Value::Kind::Bool;
            v.boolean = SameWord(word, "True");
        } else if (SameWord(word, "nil")) {
            v.kind = Value::Kind::Nil;
        } else if ((SameWord(word, "gif") || SameWord(word, "bitmap")) && tok_.kind == Tok::String) {
            Token fileAt = tok_;
            std::string name = tok_.text;
            Advance();
            std::vector<uint8_t> bytes = ReadFile(fileAt, name);
            v.kind = Value::Kind::Binary;
            try {
                v.bytes =
                    SameWord(word, "gif") ? ImageDataFromGif(bytes, name) : PictureDataFromBmp(bytes, name);
            } catch (const plat::Error& e) {
                Fail(fileAt, e.what());
            }
        } else {
            v.kind = Value::Kind::Ident;
            v.text = word;
        }
        return v;
    }

    // Entered with tok_ on '{'; Advance consumed only that one character, so pos_ is just past it
    // and the block is read straight from the text.
    Value ParseHex() {
        // The lexer does not know hex blocks, so read the characters directly.
        Value v;
        v.kind = Value::Kind::Binary;
        Token at = tok_;
        int high = -1;
        for (;;) {
            if (pos_ >= s_.size()) Fail(at, "binary data is not closed with '}'");
            char c = s_[pos_];
            Step();
            if (c == '}') break;
            // Whitespace, newlines included, may fall anywhere, even inside a byte; "{0A 0B}"
            // gives bytes 0x0A and 0x0B, and "{}" gives empty data.
            if (std::isspace(static_cast<unsigned char>(c))) continue;
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                Fail(at, "binary data holds a character that is not a hexadecimal digit");
            int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
            if (high < 0) {
                high = d;
            } else {
                v.bytes.push_back(uint8_t(high << 4 | d));
                high = -1;
            }
        }
        if (high >= 0) Fail(at, "binary data has an odd number of hexadecimal digits");
        Advance();
        return v;
    }

    // Tries the explicitly mapped path, then the description's folder, then each search folder,
    // and reads the first that is a regular file; a path that cannot be checked is skipped, since
    // the error_code overload does not throw.
    std::vector<uint8_t> ReadFile(const Token& at, const std::string& name) {
        std::vector<std::filesystem::path> candidates;
        if (auto mapped = src_.files.find(name); mapped != src_.files.end())
            candidates.push_back(mapped->second);
        candidates.push_back(src_.baseDir / name);
        for (const auto& dir : src_.searchDirs)
            candidates.push_back(dir / name);
        for (const auto& path : candidates) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec)) continue;
            std::ifstream in(path, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
            if (!in.good() && !in.eof()) Fail(at, "cannot read " + path.string());
            result_->filesRead.push_back(path);
            return bytes;
        }
        Fail(at, "file not found: " + name);
    }

    const Source& src_;
    const std::string& s_;
    size_t pos_ = 0;
    int line_ = 1, column_ = 1;
    Token tok_;
    Result* result_ = nullptr;
};

} // namespace

// Each call builds its own parser, so no lexer or parser state carries from one description to the
// next.
Result ParseFormText(const Source& source) { return Parser(source).Parse(); }

} // namespace formc
