#include "trace.h"

#include <cstdio>
#include <utility>

namespace delivery::trace {
namespace {

void writeToProcessStreams(Channel channel, std::string_view text) {
    std::FILE* stream = channel == Channel::Stdout ? stdout : stderr;
    if (channel == Channel::DevLog) std::fputs("[devlog] ", stream);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

Capture::Sink& currentSink() {
    static Capture::Sink sink = writeToProcessStreams;
    return sink;
}

}  // namespace

void line(std::string_view text) { currentSink()(Channel::Stdout, text); }

void value(const Json& v) { line(json::textForm(json::withoutSecrets(v))); }

void devLog(std::string_view text) { currentSink()(Channel::DevLog, text); }

void devLogValue(const Json& v) { devLog(json::textForm(json::withoutSecrets(v))); }

Capture::Capture(Sink sink) : previous_(std::exchange(currentSink(), std::move(sink))) {}

Capture::~Capture() { currentSink() = std::move(previous_); }

}  // namespace delivery::trace
