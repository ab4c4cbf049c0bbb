#pragma once

#include <optional>

#include "login_state.h"
#include "providers/navigation/navigation.h"
#include "utils/shell/page_context.h"
#include "utils/shell/page_frame.h"

class QLabel;

namespace delivery {

// The page of the route "login": the e-mail and password form, the notice that brought the
// user here, and the server's message after an accepted login. The token is never shown.
class Login final : public shell::PageFrame {
    Q_OBJECT
public:
    explicit Login(const shell::PageContext& context, QWidget* parent = nullptr);

    LoginState& state() { return state_; }
    const LoginState& state() const { return state_; }

private:
    void submit();
    void rebuild();

    LoginState state_;
    // The route's arguments; "aviso" is the notice shown above the form.
    std::optional<navigation::RouteArgs> args_;
    QLabel* noticeLine_ = nullptr;
    QLabel* resultBlock_ = nullptr;
};

}  // namespace delivery
