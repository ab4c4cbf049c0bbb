#include "trace.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ordered_writer.h"

namespace delivery::trace {
namespace {

// How long the process's end waits for a reader of its streams that reads nothing at all.
constexpr std::chrono::seconds kPatienceAtExit{5};

void writeToProcessStream(Channel channel, std::string_view text) {
    std::FILE* stream = channel == Channel::Stdout ? stdout : stderr;
    // One write per line, so that a line of another writer of the stream (Qt's own messages)
    // never lands inside it.
    std::string line;
    line.reserve(text.size() + 10);
    if (channel == Channel::DevLog) line += "[devlog] ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

// Lines leave for the process's streams through one writer thread, in the order they were
// written. It is made on the first line and never destroyed: lines may still come while
// static objects are destroyed. Before that, when the process ends, it writes what is queued.
OrderedWriter& processWriter() {
    static OrderedWriter* const writer = [] {
        auto* made = new OrderedWriter([](int stream, std::string_view text) {
            writeToProcessStream(static_cast<Channel>(stream), text);
        });
        std::atexit([] { processWriter().finish(kPatienceAtExit); });
        return made;
    }();
    return *writer;
}

void toProcessStreams(Channel channel, std::string text) {
    processWriter().post(static_cast<int>(channel), std::move(text));
}

// Where lines go: the process's streams, or a test's capture.
struct Destination {
    Capture::Sink captured;  // empty: the process's streams
};

Destination& destination() {
    static Destination d;
    return d;
}

void emit(Channel channel, std::string&& text) {
    if (const Capture::Sink& sink = destination().captured) {
        sink(channel, text);
    } else {
        toProcessStreams(channel, std::move(text));
    }
}

}  // namespace

void line(std::string_view text) { emit(Channel::Stdout, std::string(text)); }

void line(std::string&& text) { emit(Channel::Stdout, std::move(text)); }

void line(const char* text) { line(std::string_view(text)); }

void value(const Json& v) { line(json::textForm(json::withoutSecrets(v))); }

void texts(const std::vector<std::string>& list) { line(json::textForm(list)); }

void devLog(std::string_view text) { emit(Channel::DevLog, std::string(text)); }

void devLogValue(const Json& v) { devLog(json::textForm(json::withoutSecrets(v))); }

bool flush(std::chrono::milliseconds patience) {
    if (destination().captured) return true;
    return processWriter().flush(patience);
}

Capture::Capture(Sink sink) : previous_(std::exchange(destination().captured, std::move(sink))) {}

Capture::~Capture() { destination().captured = std::move(previous_); }

}  // namespace delivery::trace
