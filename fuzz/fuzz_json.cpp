// JSON text and text form of arbitrary JSON values: the parse either refuses the text or
// gives a value whose JSON text parses back to the same value.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fast_reader_check.h"
#include "providers/errors/errors.h"
#include "providers/json/json.h"

using namespace delivery;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzzing::checkFastReader(text);
    Json value;
    try {
        value = json::parse(text);
    } catch (const errors::FormatError&) {
        return 0;
    }
    (void)json::textForm(value);
    (void)json::withoutSecrets(value);
    const std::string encoded = json::text(value);
    const Json again = json::parse(encoded);
    if (again != value) std::abort();  // the JSON text of a value must read back as that value
    if (json::text(again) != encoded) std::abort();
    return 0;
}
