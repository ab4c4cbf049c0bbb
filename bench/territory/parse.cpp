// The catalogue reply (52 states, 8,131 towns, 218 KB) from bytes to a value, by each parser at
// hand: the order-keeping ones (nlohmann's SAX interface with a handler that keeps nothing,
// nlohmann's own ordered DOM, simdjson's DOM and its on-demand reader walked in document order)
// next to QJsonDocument, which sorts object keys, and to the client's own path from the reply
// to the list the service hands on (kept as simdjson read it), and built into values as the
// other services decode theirs. `--catalogue-copies=10` reads a catalogue ten times as large.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <QJsonDocument>
#include <cstdlib>
#include <cstring>

#include "bench_support.h"
#include "providers/http/reply_decoding.h"
#include "providers/json/json.h"
#include "providers/json/json_document.h"
#include "providers/service/service_call.h"

using namespace delivery;

namespace {

int gCopies = 1;

const std::string& body() {
    static const std::string bytes = bench::realStatesReplyBody(gCopies);
    return bytes;
}

// Takes every event and keeps nothing: the cost of reading the text alone.
struct NullSax {
    std::size_t events = 0;
    bool null() { return ++events; }
    bool boolean(bool) { return ++events; }
    bool number_integer(std::int64_t) { return ++events; }
    bool number_unsigned(std::uint64_t) { return ++events; }
    bool number_float(double, const std::string&) { return ++events; }
    bool string(std::string&) { return ++events; }
    bool binary(std::vector<std::uint8_t>&) { return ++events; }
    bool start_object(std::size_t) { return ++events; }
    bool key(std::string&) { return ++events; }
    bool end_object() { return ++events; }
    bool start_array(std::size_t) { return ++events; }
    bool end_array() { return ++events; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }
};

void nlohmannSax(benchmark::State& state) {
    for (auto _ : state) {
        NullSax sax;
        Json::sax_parse(body(), &sax);
        benchmark::DoNotOptimize(sax.events);
    }
}

void nlohmannOrderedDom(benchmark::State& state) {
    for (auto _ : state) {
        Json value = Json::parse(body());
        benchmark::DoNotOptimize(value);
    }
}

void simdjsonDom(benchmark::State& state) {
    simdjson::dom::parser parser;
    for (auto _ : state) {
        auto doc = parser.parse(body());
        benchmark::DoNotOptimize(doc.error());
    }
}

// Walks every value in document order, taking each text, as a reader building its own
// values would.
std::size_t walk(simdjson::ondemand::value value) {
    std::size_t n = 0;
    switch (value.type().value_unsafe()) {
        case simdjson::ondemand::json_type::array:
            for (auto item : value.get_array()) n += walk(item.value_unsafe());
            return n;
        case simdjson::ondemand::json_type::object:
            for (auto field : value.get_object()) {
                n += field.unescaped_key().value_unsafe().size();
                n += walk(field.value().value_unsafe());
            }
            return n;
        case simdjson::ondemand::json_type::string:
            return value.get_string().value_unsafe().size();
        default:
            value.raw_json_token();
            return 1;
    }
}

void simdjsonOnDemand(benchmark::State& state) {
    simdjson::ondemand::parser parser;
    const simdjson::padded_string padded(body());
    for (auto _ : state) {
        auto doc = parser.iterate(padded);
        std::size_t n = 0;
        for (auto field : doc.get_object()) n += walk(field.value().value_unsafe());
        benchmark::DoNotOptimize(n);
    }
}

void qJsonDocument(benchmark::State& state) {
    const QByteArray bytes = QByteArray::fromRawData(body().data(), qsizetype(body().size()));
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc);
    }
}

void clientParse(benchmark::State& state) {
    for (auto _ : state) {
        Json value = json::parse(body());
        benchmark::DoNotOptimize(value);
    }
}

http::HttpResponse catalogueReply() {
    http::HttpResponse reply;
    reply.status = 200;
    reply.headers.set("Content-Type", "application/json; charset=utf-8");
    // As the HTTP client hands bodies over: with room behind the end for the JSON reader.
    reply.body.reserve(body().size() + 64);
    reply.body.append(body());
    return reply;
}

// What the getstates service does: the reply kept as simdjson read it, the list checked.
void clientReplyToStates(benchmark::State& state) {
    const http::HttpResponse reply = catalogueReply();
    for (auto _ : state) {
        const json::Document decoded = http::decodeReplyDocument(reply);
        if (!service::isAccepted(decoded.root())) std::abort();
        json::Document states = service::objectListPayload(decoded, "states");
        benchmark::DoNotOptimize(states);
    }
}

// The same reply built into values, as the other services decode theirs (and as the
// getstates service did).
void clientReplyToBuiltStates(benchmark::State& state) {
    const http::HttpResponse reply = catalogueReply();
    for (auto _ : state) {
        Json decoded = http::decodeReplyJson(reply);
        if (!service::isAccepted(decoded)) std::abort();
        Json states = service::objectListPayload(std::move(decoded), "states");
        benchmark::DoNotOptimize(states);
    }
}

}  // namespace

BENCHMARK(nlohmannSax)->Unit(benchmark::kMillisecond);
BENCHMARK(nlohmannOrderedDom)->Unit(benchmark::kMillisecond);
BENCHMARK(simdjsonDom)->Unit(benchmark::kMillisecond);
BENCHMARK(simdjsonOnDemand)->Unit(benchmark::kMillisecond);
BENCHMARK(qJsonDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(clientParse)->Unit(benchmark::kMillisecond);
BENCHMARK(clientReplyToStates)->Unit(benchmark::kMillisecond);
BENCHMARK(clientReplyToBuiltStates)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--catalogue-copies=", 19) == 0)
            gCopies = std::atoi(argv[i] + 19);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
