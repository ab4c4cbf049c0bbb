#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "client_env.h"
#include "fake_http_server.h"
#include "memory_token_store.h"
#include "page_harness.h"
#include "providers/http/curl_http_client.h"
#include "recording_navigation.h"
#include "utils/chrome/styled_button.h"
#include "utils/forms/form_field.h"
#include "utils/shell/app_env.h"
#include "utils/shell/notice.h"
#include "utils/shell/page_context.h"
#include "utils/shell/page_frame.h"

namespace delivery::testing {

// When a widget was shown and hidden, in milliseconds on one clock; -1 until it was.
class NoticeWatch final : public QObject {
public:
    explicit NoticeWatch(QWidget* watched) {
        clock_.start();
        watched->installEventFilter(this);
    }
    qint64 shownAtMs = -1;
    qint64 hiddenAtMs = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show && shownAtMs < 0) shownAtMs = clock_.elapsed();
        if (event->type() == QEvent::Hide && shownAtMs >= 0 && hiddenAtMs < 0) {
            hiddenAtMs = clock_.elapsed();
        }
        return false;
    }

private:
    QElapsedTimer clock_;
};

// One form page on its own, wired to a scripted API server and an in-memory token store, so
// that nothing but the page under test talks to the server.
class AccountsFixture {
public:
    explicit AccountsFixture(const QString& loginHint = QString()) {
        env = appEnv(&http, &tokenStore, server.baseUrl(), {}, loginHint);
    }
    ~AccountsFixture() {
        http.abortAll();
        tokenStore.abortAll();
        page.reset();
    }

    // Builds the page as the route table does, shows it and runs its first-frame steps.
    template <typename Page>
    Page* open(std::optional<navigation::RouteArgs> args = std::nullopt) {
        auto built = openPage<Page>(env, navigation, {600, 900}, std::move(args));
        Page* shown = built.get();
        page = std::move(built);
        return shown;
    }

    forms::FormField* field(const char* key) const {
        return page->findChild<forms::FormField*>(QString::fromLatin1(key));
    }
    void type(const char* key, const QString& text) const {
        QTest::keyClicks(field(key)->edit(), text);
    }
    // The field's message as shown, or an empty text when it is hidden.
    QString messageOf(const char* key) const {
        QLabel* message = field(key)->message();
        return message->isVisibleTo(page.get()) ? message->text() : QString();
    }
    void press(const QString& label) const {
        for (auto* button : page->findChildren<chrome::StyledButton*>()) {
            if (button->label() == label && button->isVisible()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        qFatal("no button %s", qPrintable(label));
    }
    // Fills in the login form and presses its button.
    void submitLogin(const QString& email, const QString& password) const {
        type("email", email);
        type("password", password);
        press(QStringLiteral("Entrar"));
    }
    QString resultBlock() const {
        return page->findChild<QLabel*>(QStringLiteral("resultBlock"))->text();
    }
    shell::NoticeHost* notices() const { return page->notices(); }

    // Presses the form's button and checks the notice it raises: "Enviando datos" on screen for
    // four seconds, then gone. The notice's showing and hiding are timed as they happen: its
    // timer never fires early, and a late one (a loaded machine) is allowed a second and a
    // half, short of a notice that stays a second and a half longer, or for ever.
    void verifyNoticeLife(const QString& button) const {
        NoticeWatch watch(notices());
        press(button);
        QCOMPARE(notices()->current(), QStringLiteral("Enviando datos"));
        QVERIFY(watch.shownAtMs >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(watch.hiddenAtMs >= 0, 15000);
        const qint64 shownFor = watch.hiddenAtMs - watch.shownAtMs;
        QVERIFY2(shownFor >= 4000 && shownFor < 5500, qPrintable(QString::number(shownFor)));
        QCOMPARE(notices()->current(), QString());
        QCOMPARE(notices()->requested(), 1);
    }

    FakeHttpServer server;
    http::CurlHttpClient http;
    session::MemoryTokenStore tokenStore;
    shell::AppEnv env;
    RecordingNavigation navigation;
    std::unique_ptr<shell::PageFrame> page;
};

// Every text the page puts on screen or hands to assistive technology.
inline QStringList textsOnScreen(const QWidget* root) {
    QStringList texts{root->windowTitle()};
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        texts << w->accessibleName() << w->accessibleDescription() << w->toolTip();
        if (auto* label = qobject_cast<const QLabel*>(w)) texts << label->text();
        if (auto* edit = qobject_cast<const QLineEdit*>(w)) texts << edit->displayText();
    }
    return texts;
}

}  // namespace delivery::testing
