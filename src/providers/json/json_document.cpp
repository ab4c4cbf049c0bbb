/*
 * Lets callers read a JSON value through one set of Ref methods, whether it is a built Json tree
 * or simdjson's parsed tape. A Ref points at a Json, marks a place on the tape, or does neither
 * and reads as null; the accessors test for these in that order. readDocumentFast fills a tape,
 * and readDocument falls back to parseExact and a tree. Either way the Document shares ownership
 * of the Storage its Refs point into.
 */
#include "json_document.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "providers/errors/errors.h"
#include "simd_reader.h"
#include "simd_reader_internal.h"

namespace delivery::json {

// Refs hold bare addresses into this, so it must stay alive and in place while any of them is in
// use.
struct Document::Storage {
    Json tree;                       // a built value
    simdjson::dom::document parsed;  // or the fast reader's parse, never moved once made
    bool onTape = false;
};

// A parsed value is a place on its document's tape, which the Ref holds as plain bytes.
static_assert(std::is_trivially_copyable_v<simdjson::dom::element>);
// RefAccess copies this many bytes in and out of a Ref, so a simdjson whose element has another
// size or a stricter alignment stops the build here.
static_assert(sizeof(simdjson::dom::element) == 16 && alignof(simdjson::dom::element) <= 8);

// Carries an element into and out of a Ref's bytes by memcpy. Call element() only when onTape_ is
// set; otherwise the bytes hold no element.
struct RefAccess {
    static Ref of(simdjson::dom::element element) {
        Ref ref;
        std::memcpy(ref.tape_, &element, sizeof element);
        ref.onTape_ = true;
        return ref;
    }
    static simdjson::dom::element element(const Ref& ref) {
        simdjson::dom::element element;
        std::memcpy(&element, ref.tape_, sizeof element);
        return element;
    }
};

namespace {

using Type = simdjson::dom::element_type;

// How many members an object has once a repeated key counts once, as in the exact parser.
std::size_t distinctKeys(const simdjson::dom::object& members) {
    // Sorting brings equal keys together so that std::unique can drop the repeats:
    // {"a":1,"b":2,"a":3} has three entries and gives 2. Each call pays for the sort.
    std::vector<std::string_view> keys;
    keys.reserve(members.size());
    for (const simdjson::dom::key_value_pair entry : members) keys.push_back(entry.key);
    std::sort(keys.begin(), keys.end());
    return static_cast<std::size_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
}

}  // namespace

Json::value_t Ref::type() const {
    if (json_) return json_->type();
    // A default Ref, as member() gives for an absent key, reads as null.
    if (!onTape_) return Json::value_t::null;
    const simdjson::dom::element element = RefAccess::element(*this);
    switch (element.type()) {
        case Type::ARRAY:
            return Json::value_t::array;
        case Type::OBJECT:
            return Json::value_t::object;
        case Type::STRING:
            return Json::value_t::string;
        case Type::INT64:
            // The exact parser keeps a number without a minus sign unsigned.
            {
                const std::int64_t value = element.get_int64().value_unsafe();
                // 7 and 0 come out unsigned, -7 as a signed integer.
                return value >= 0 ? Json::value_t::number_unsigned : Json::value_t::number_integer;
            }
        // simdjson uses this type only for integers too large for int64, from 9223372036854775808
        // up.
        case Type::UINT64:
            return Json::value_t::number_unsigned;
        case Type::DOUBLE:
            return Json::value_t::number_float;
        case Type::BOOL:
            return Json::value_t::boolean;
        case Type::NULL_VALUE:
            break;
    }
    return Json::value_t::null;
}

std::size_t Ref::size() const {
    // The library's size() is 1 for a text or a number; the test makes it 0, as on the tape.
    if (json_) return json_->is_structured() ? json_->size() : 0;
    if (!onTape_) return 0;
    const simdjson::dom::element element = RefAccess::element(*this);
    if (element.is_array()) {
        const simdjson::dom::array items = element.get_array().value_unsafe();
        return items.size();
    }
    if (element.is_object()) return distinctKeys(element.get_object().value_unsafe());
    return 0;
}

std::vector<Ref> Ref::elements() const {
    std::vector<Ref> out;
    if (json_) {
        if (!json_->is_array()) return out;
        out.reserve(json_->size());
        // The loop must bind by reference: each Ref keeps the item's address, and that of a copy
        // would dangle.
        for (const Json& item : *json_) out.emplace_back(&item);
        return out;
    }
    if (!onTape_) return out;
    const simdjson::dom::element element = RefAccess::element(*this);
    if (!element.is_array()) return out;
    const simdjson::dom::array items = element.get_array().value_unsafe();
    out.reserve(items.size());
    for (const simdjson::dom::element item : items) out.push_back(RefAccess::of(item));
    return out;
}

// An absent key and a value that is no object both give an empty Ref, so lookups can be chained
// without a test between them.
Ref Ref::member(std::string_view key) const {
    if (json_) {
        if (!json_->is_object()) return {};
        const auto it = json_->find(key);
        return it == json_->end() ? Ref() : Ref(&*it);
    }
    if (!onTape_) return {};
    const simdjson::dom::element element = RefAccess::element(*this);
    if (!element.is_object()) return {};
    const simdjson::dom::object members = element.get_object().value_unsafe();
    Ref found;
    // Walks to the end even after a match, because a repeated key takes its last value: "a" in
    // {"a":1,"a":2} gives 2.
    for (const simdjson::dom::key_value_pair entry : members) {
        if (entry.key == key) found = RefAccess::of(entry.value);  // the last one counts
    }
    return found;
}

// The view points into the document's storage and is good only while that lives. An empty text
// gives an empty view, not nullopt.
std::optional<std::string_view> Ref::text() const {
    if (json_) {
        if (!json_->is_string()) return std::nullopt;
        return std::string_view(json_->get_ref<const std::string&>());
    }
    if (!onTape_) return std::nullopt;
    const simdjson::dom::element element = RefAccess::element(*this);
    if (!element.is_string()) return std::nullopt;
    const std::string_view text = element.get_string().value_unsafe();
    return text;
}

Json Ref::toJson() const {
    if (json_) return *json_;
    Json out;
    if (onTape_ && !detail::build(RefAccess::element(*this), out)) {
        // The reader refuses such texts before any Ref exists.
        throw errors::FormatError("JSON nested deeper than " + std::to_string(kMaxDepth) +
                                  " levels");
    }
    return out;
}

Document::Document() : Document(Json::array()) {}

Document::Document(Json value) {
    auto storage = std::make_shared<Storage>();
    storage->tree = std::move(value);
    // This is the address of the tree on the heap, so it stays valid when the shared_ptr moves or
    // the Document is copied.
    root_ = Ref(&storage->tree);
    storage_ = std::move(storage);
}

// Shares the storage without copying it, so `inner` must be a Ref into this same document.
Document Document::at(Ref inner) const { return Document(storage_, inner); }

bool Document::readWhereItLies() const { return storage_->onTape; }

// Nothing here means that the fast reader steps aside, not that the text is bad; parseExact gives
// that verdict.
std::optional<Document> readDocumentFast(const std::string& utf8Text) {
    // A text that may hold an integer "-0" goes to the exact parser, which keeps its sign.
    if (utf8Text.size() > detail::kLargestText || detail::mayHoldMinusZero(utf8Text)) {
        return std::nullopt;
    }
    // The Storage is made before the parse because elements hold the address of the simdjson
    // document they belong to.
    auto storage = std::make_shared<Document::Storage>();
    // simdjson reads in blocks past the end of the text; the last argument has it work on a padded
    // copy when there is no room for that.
    auto parsed = detail::reader().parse_into_document(
        storage->parsed, utf8Text.data(), utf8Text.size(), !hasReadAheadRoom(utf8Text));
    if (parsed.error()) return std::nullopt;
    storage->onTape = true;
    const Ref root = RefAccess::of(parsed.value_unsafe());
    return Document(std::move(storage), root);
}

Document readDocument(const std::string& utf8Text) {
    if (std::optional<Document> fast = readDocumentFast(utf8Text)) return std::move(*fast);
    // A malformed text is read a second time here, and this pass throws the FormatError.
    return Document(parseExact(utf8Text));
}

}  // namespace delivery::json
