#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"

namespace delivery::json {

// One value inside a Document, read where the document holds it: nothing is copied until
// toJson(). Cheap to copy; valid while a Document that holds it lives. A default Ref is no
// value at all (a member that is not there).
class Ref {
public:
    Ref() = default;
    // A value of an already built tree, borrowed.
    explicit Ref(const Json* value) : json_(value) {}

    explicit operator bool() const { return json_ || onTape_; }

    // The kind of value, as the exact parser would have built it (a whole number without a
    // minus sign is unsigned). Null for no value.
    Json::value_t type() const;
    bool isArray() const { return type() == Json::value_t::array; }
    bool isObject() const { return type() == Json::value_t::object; }
    bool isStructured() const { return isArray() || isObject(); }

    // Elements of a list, members of an object; 0 for anything else.
    std::size_t size() const;
    // The elements of a list, in order; none for anything else.
    std::vector<Ref> elements() const;
    // The member under `key` when this is an object that has one (its last value when the
    // key is repeated, as the exact parser keeps it); no value otherwise.
    Ref member(std::string_view key) const;
    // The text when this is a text.
    std::optional<std::string_view> text() const;

    // The value as the exact parser builds it.
    Json toJson() const;

private:
    friend class Document;
    friend struct RefAccess;

    const Json* json_ = nullptr;
    // A value of a parsed document: its place on the document's tape, kept opaque here so
    // that the parser's header stays out of every user's.
    alignas(8) unsigned char tape_[16] = {};
    bool onTape_ = false;
};

// An immutable JSON value with everything the text held, in document order: either read
// where it lies by the fast reader (a long reply costs one parse and no allocation per value)
// or a built tree. Copies share the value.
class Document {
public:
    // An empty list.
    Document();
    // A built value.
    explicit Document(Json value);

    Ref root() const { return root_; }
    std::size_t size() const { return root_.size(); }
    bool empty() const { return size() == 0; }
    // The same document, rooted at one of its values (`inner` must come from it).
    Document at(Ref inner) const;

    // Whether two documents are the same shared value at the same root.
    bool sameAs(const Document& other) const {
        return storage_ == other.storage_ && root_.json_ == other.root_.json_ &&
               std::equal(std::begin(root_.tape_), std::end(root_.tape_),
                          std::begin(other.root_.tape_));
    }

    Json toJson() const { return root_.toJson(); }

    // Whether the fast reader's parse backs it (for tests and benchmarks).
    bool readWhereItLies() const;

    struct Storage;

private:
    Document(std::shared_ptr<const Storage> storage, Ref root)
        : storage_(std::move(storage)), root_(root) {}
    friend std::optional<Document> readDocumentFast(const std::string& utf8Text);

    std::shared_ptr<const Storage> storage_;
    Ref root_;
};

// The fast reader's document of UTF-8 text; nothing when it steps aside (see
// readWithSimdjson), and then json::parse's verdict stands. The reader loads whole vectors, up
// to 64 bytes past the end: a text with that much room behind it in its own buffer is read
// where it lies, any other is copied first.
std::optional<Document> readDocumentFast(const std::string& utf8Text);

// Parses UTF-8 text as json::parse does, to the same value with the same verdicts and error
// texts, keeping it as the fast reader reads it whenever it can.
Document readDocument(const std::string& utf8Text);

}  // namespace delivery::json
