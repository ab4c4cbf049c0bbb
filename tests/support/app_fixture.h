#pragma once

#include <qcoro/qcorotask.h>
#include <QStringList>
#include <memory>
#include <optional>

#include "app/app_frame.h"
#include "fake_http_server.h"
#include "memory_token_store.h"
#include "providers/http/curl_http_client.h"
#include "utils/pictures/picture_loader.h"
#include "utils/platform/file_dialog.h"
#include "utils/platform/image_picker.h"
#include "utils/shell/app_env.h"

namespace delivery::testing {

// An open-file dialog that answers with whatever the test set last; nothing means Cancel.
class ScriptedFileDialog final : public platform::FileDialog {
public:
    std::optional<QString> nextAnswer;
    QString lastCaption;
    QStringList lastFilters;
    int opened = 0;

    QCoro::Task<std::optional<QString>> openFile(const QString& caption,
                                                 const QStringList& filters) override {
        ++opened;
        lastCaption = caption;
        lastFilters = filters;
        // A copy: GCC 12 moves a member named in co_return, and the answer must stay for the
        // next time the dialog opens.
        const std::optional<QString> answer = nextAnswer;
        co_return answer;
    }
};

// The whole client wired to a scripted server and an in-memory token store: the window, its
// navigation stack and every page as the user gets them.
class AppFixture {
public:
    AppFixture();
    ~AppFixture();

    // Builds and shows the window (starting on "images") and waits until it is painted.
    void start();
    // Runs the event loop until the first frame of the top page was shown and its
    // after-first-frame steps ran.
    void settleTopPage();

    shell::AppNavigator* navigator() const { return frame->navigator(); }
    QWidget* topPage() const { return navigator()->topPage(); }

    FakeHttpServer server;
    FakeHttpServer imageServer;
    http::CurlHttpClient http;
    pictures::PictureLoader pictures{http};
    session::MemoryTokenStore tokenStore;
    ScriptedFileDialog fileDialog;
    platform::ImagePicker imagePicker{fileDialog};
    shell::AppEnv env;
    std::unique_ptr<app::AppFrame> frame;
};

}  // namespace delivery::testing
