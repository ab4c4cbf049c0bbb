#pragma once

#include "providers/json/json.h"
#include "registro_state.h"
#include "utils/shell/page_context.h"
#include "utils/shell/page_frame.h"

class QLabel;

namespace delivery {

// The text of the result block: the message, then the account data the server returned.
QString registroResultText(const QString& mensaje, const Json& userRegister);

// The page of the route "registro": the five-field form and what the server answered.
class Registro final : public shell::PageFrame {
    Q_OBJECT
public:
    explicit Registro(const shell::PageContext& context, QWidget* parent = nullptr);

    RegistroState& state() { return state_; }
    const RegistroState& state() const { return state_; }

private:
    void submit();
    void rebuild();

    RegistroState state_;
    QLabel* resultBlock_ = nullptr;
};

}  // namespace delivery
