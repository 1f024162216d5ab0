// Writer of the binary component stream, used by the build to compile readable form
// descriptions. A model the stream cannot express (an empty name, a short string
// longer than 255 characters, a null inside a list) is refused rather than written
// in a form that would read back differently.
#include <cstdint>
#include <iterator>
#include <string>

#include "platform/form/form.h"
#include "platform/form/form_stream.h"

namespace plat::form {
namespace {

// Appends to out_ while walking the model in the order the reader reads it. Each check refuses a
// value whose bytes would read back as a terminator or fail a reader check.
class Writer {
public:
    std::vector<uint8_t> Root(const Component& root) {
        out_.insert(out_.end(), std::begin(stream::kSignature), std::end(stream::kSignature));
        WriteComponent(root, 1);
        return std::move(out_);
    }

private:
    [[noreturn]] static void Fail(const std::string& what) {
        throw Error("Cannot write form description: " + what);
    }

    // Writes the low count bytes of v, least significant first, and drops the higher bytes, so
    // callers pick a count wide enough: -2 in 2 bytes becomes FE FF.
    void LittleEndian(uint64_t v, size_t count) {
        for (size_t i = 0; i < count; ++i)
            out_.push_back(uint8_t(v >> (8 * i)));
    }

    void ShortString(const std::string& s, const std::string& where) {
        if (s.size() > stream::kMaxShortString) Fail(where + " is longer than 255 characters");
        out_.push_back(uint8_t(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }

    void WriteComponent(const Component& c, int depth) {
        if (depth > stream::kMaxDepth) Fail("components are nested too deeply");
        // An empty class name would be written as a zero byte, which a reader takes as the end of
        // the parent's child list.
        if (c.className.empty()) Fail("component " + c.name + " has no class name");
        ShortString(c.className, "class name " + c.className);
        ShortString(c.name, "component name " + c.name);
        for (const Property& p : c.properties) {
            // An empty property name would likewise read back as the end of the property list.
            if (p.name.empty()) Fail("component " + c.name + " has a property without a name");
            ShortString(p.name, "property name " + p.name);
            WriteValue(p.value, p.name, depth);
        }
        // This zero ends the property list, as an empty name; the zero after the children ends the
        // child list.
        out_.push_back(0);
        for (const Component& child : c.children)
            WriteComponent(child, depth + 1);
        out_.push_back(0);
    }

    void WriteValue(const Value& v, const std::string& property, int depth) {
        if (depth > stream::kMaxDepth) Fail("lists are nested too deeply in property " + property);
        switch (v.kind) {
        case Value::Kind::Null: out_.push_back(stream::Null); break;
        case Value::Kind::Nil: out_.push_back(stream::Nil); break;
        case Value::Kind::Bool: out_.push_back(v.boolean ? stream::True : stream::False); break;
        case Value::Kind::Int:
            // The smallest type that holds the value, as readers expect.
            if (v.integer >= INT8_MIN && v.integer <= INT8_MAX) {
                out_.push_back(stream::Int8);
                LittleEndian(uint64_t(v.integer), 1);
            } else if (v.integer >= INT16_MIN && v.integer <= INT16_MAX) {
                out_.push_back(stream::Int16);
                LittleEndian(uint64_t(v.integer), 2);
            } else if (v.integer >= INT32_MIN && v.integer <= INT32_MAX) {
                out_.push_back(stream::Int32);
                LittleEndian(uint64_t(v.integer), 4);
            } else {
                out_.push_back(stream::Int64);
                LittleEndian(uint64_t(v.integer), 8);
            }
            break;
        case Value::Kind::String:
            // Strings of up to 255 bytes use the one-byte length. Longer ones take LString with a
            // 4-byte length, so a 300-byte string goes out as LString, 2C 01 00 00, then its
            // bytes.
            if (v.text.size() <= stream::kMaxShortString) {
                out_.push_back(stream::String);
                ShortString(v.text, "string");
            } else {
                if (v.text.size() > stream::kMaxLength32)
                    Fail("the string of property " + property + " is too long");
                out_.push_back(stream::LString);
                LittleEndian(v.text.size(), 4);
                out_.insert(out_.end(), v.text.begin(), v.text.end());
            }
            break;
        case Value::Kind::Ident:
            // An empty identifier is refused because the reader rejects one.
            if (v.text.empty()) Fail("property " + property + " has an empty identifier");
            out_.push_back(stream::Ident);
            ShortString(v.text, "identifier of property " + property);
            break;
        case Value::Kind::Binary:
            if (v.bytes.size() > stream::kMaxLength32)
                Fail("the binary data of property " + property + " is too long");
            out_.push_back(stream::Binary);
            LittleEndian(v.bytes.size(), 4);
            out_.insert(out_.end(), v.bytes.begin(), v.bytes.end());
            break;
        case Value::Kind::Set:
            out_.push_back(stream::Set);
            for (const std::string& element : v.set) {
                // An empty element would end the set early.
                if (element.empty()) Fail("the set of property " + property + " holds an empty element");
                ShortString(element, "set element of property " + property);
            }
            // A zero-length string ends the set, matching the reader's test for an empty element.
            out_.push_back(0);
            break;
        case Value::Kind::List:
            out_.push_back(stream::List);
            for (const Value& item : v.list) {
                // A null inside a list would read back as its end.
                if (item.kind == Value::Kind::Null)
                    Fail("the list of property " + property + " holds a null value");
                // Items go one level deeper, so nested lists share the depth limit with the
                // components above them.
                WriteValue(item, property, depth + 1);
            }
            out_.push_back(stream::Null);
            break;
        }
    }

    std::vector<uint8_t> out_;
};

} // namespace

// Each call uses a fresh Writer, so out_ starts empty and Root runs once on it.
std::vector<uint8_t> WriteForm(const Component& root) { return Writer().Root(root); }

} // namespace plat::form
