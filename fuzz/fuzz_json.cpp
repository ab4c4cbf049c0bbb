// JSON text and text form of arbitrary JSON values: the parse either refuses the text or
// gives a value whose JSON text parses back to the same value.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "providers/errors.h"
#include "providers/json.h"

using namespace delivery;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json value;
    try {
        value = parseJson(text);
    } catch (const FormatError&) {
        return 0;
    }
    (void)textForm(value);
    (void)withoutSecrets(value);
    const std::string encoded = jsonText(value);
    const Json again = parseJson(encoded);
    if (again != value) std::abort();  // the JSON text of a value must read back as that value
    if (jsonText(again) != encoded) std::abort();
    return 0;
}
