/*
 * Builds a search reply from fortune texts and hands it back as an HTTP response without touching
 * the network. The body is made once, before the client is constructed with it; each request then
 * gets its own copy with status 200, whatever was asked.
 */
#include "canned_reply.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include "providers/json/json.h"

namespace delivery::bench {
namespace {

QStringList fortuneTexts() {
    QStringList texts;
    const QDir dir(QStringLiteral("/usr/share/games/fortunes/es"));
    for (const QString& name : dir.entryList({QStringLiteral("*.fortunes")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString all = QString::fromUtf8(file.readAll());
        for (const QString& text : all.split(QStringLiteral("\n%\n"), Qt::SkipEmptyParts)) {
            texts << text.trimmed();
        }
    }
    // Also covers a missing directory, whose entry list is empty. The list must not stay empty,
    // because searchReplyBody takes an index modulo its size.
    if (texts.isEmpty()) {
        for (int i = 0; i < 500; ++i) {
            texts << QStringLiteral(
                         "Texto de prueba número %1, con algo de contenido para que\n"
                         "ocupe dos líneas como un refrán.\n\t\t-- Anónimo")
                         .arg(i);
        }
    }
    return texts;
}

}  // namespace

QByteArray searchReplyBody(int count) {
    const QStringList texts = fortuneTexts();
    Json hits = Json::array();
    // Texts repeat once used up: with the 500 made-up ones, hit 500 carries text 0 again.
    for (int i = 0; i < count; ++i)
        hits.push_back(Json{{"doc", json::utf8(texts[i % texts.size()])}});
    return QByteArray::fromStdString(json::text(Json{{"status", "success"}, {"resultado", hits}}));
}

QCoro::Task<http::HttpResponse> CannedHttpClient::transmit(http::HttpRequest) {
    http::HttpResponse reply;
    reply.status = 200;
    reply.headers.add("Content-Type", "application/json; charset=utf-8");
    reply.body = body_.toStdString();
    co_return reply;
}

}  // namespace delivery::bench
