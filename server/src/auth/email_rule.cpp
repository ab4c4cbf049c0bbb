/*
 * Answers by calling the shared address search, adding no server-side condition.
 */
#include "auth/email_rule.h"

#include "text/email_address.h"

namespace delivery {

bool passesEmailRule(std::string_view text) { return text::containsEmailAddress(text); }

}  // namespace delivery
