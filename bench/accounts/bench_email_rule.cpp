// How long the e-mail rule takes on long texts, next to a plain scan of the same text for
// an at sign: the floor any check of the whole text pays.

#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>
#include <cstring>

#include "text/email_address.h"
#include "utils/forms/email_rule.h"

namespace {

using delivery::forms::validateEmail;

// Text as people paste it: words, spaces, punctuation, line breaks, and no at sign.
QString prose(qsizetype length) {
    static const QString words = QStringLiteral(
        "El envio sale manana desde el almacen central, llega en dos dias y se entrega "
        "en mano; si no hay nadie, el repartidor deja aviso.\nConsulte el estado en la web. ");
    QString text;
    text.reserve(length);
    while (text.size() < length) text += words;
    text.truncate(length);
    return text;
}

// Characters the expression cares about, in a fixed pseudo-random order and without a dot, so
// no address can complete: keeps many partial matches alive at once.
QString addressSymbols(qsizetype length) {
    static const QString alphabet = QStringLiteral("a1-@[]:\"\\ A\t9z");
    QString text(length, u' ');
    quint32 state = 12345;
    for (QChar& c : text) {
        state = state * 1103515245u + 12345u;
        c = alphabet[(state >> 16) % alphabet.size()];
    }
    return text;
}

enum Shape { kProse, kProseThenAddress, kLettersThenAt, kAddressSymbols };

QString textOf(Shape shape, qsizetype length) {
    switch (shape) {
        case kProse:
            return prose(length);
        case kProseThenAddress: {
            const QString address = QStringLiteral(" ana@correo.es");
            return prose(length - address.size()) + address;
        }
        case kLettersThenAt:
            return QString(length - 1, u'a') + u'@';
        case kAddressSymbols:
            return addressSymbols(length);
    }
    return {};
}

void BM_ValidateEmail(benchmark::State& state, Shape shape, bool passes) {
    const QString text = textOf(shape, state.range(0));
    if (validateEmail(text).has_value() == passes) state.SkipWithError("unexpected answer");
    for (auto _ : state) benchmark::DoNotOptimize(validateEmail(text));
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The baseline: count the at signs of the same QString, as any whole-text check must at least
// read every character once.
void BM_CountAtSigns(benchmark::State& state, Shape shape) {
    const QString text = textOf(shape, state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::count(text.cbegin(), text.cend(), u'@'));
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The search alone on text already in UTF-8: what validateEmail costs beyond encoding.
void BM_SearchUtf8(benchmark::State& state, Shape shape) {
    const QByteArray utf8 = textOf(shape, state.range(0)).toUtf8();
    const std::string_view view(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    for (auto _ : state) benchmark::DoNotOptimize(delivery::text::containsEmailAddress(view));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A second baseline on bytes: memchr for '@' over the text's UTF-8 form.
void BM_MemchrUtf8(benchmark::State& state, Shape shape) {
    const QByteArray utf8 = textOf(shape, state.range(0)).toUtf8();
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memchr(utf8.constData(), '@', utf8.size()));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void sizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(10)->Range(1'000, 1'000'000)->Complexity(benchmark::oN);
    b->Unit(benchmark::kMicrosecond);
}

constexpr int64_t kMiB = 1 << 20;

}  // namespace

BENCHMARK_CAPTURE(BM_ValidateEmail, prose, kProse, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ValidateEmail, prose_then_address, kProseThenAddress, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ValidateEmail, letters_then_at, kLettersThenAt, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ValidateEmail, address_symbols, kAddressSymbols, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_CountAtSigns, prose, kProse)->Apply(sizes);

// One mebibyte of pasted text, against one frame (16 ms).
BENCHMARK_CAPTURE(BM_ValidateEmail, paste_1MiB_prose, kProse, false)
    ->Arg(kMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ValidateEmail, paste_1MiB_prose_then_address, kProseThenAddress, true)
    ->Arg(kMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ValidateEmail, paste_1MiB_letters_then_at, kLettersThenAt, false)
    ->Arg(kMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ValidateEmail, paste_1MiB_address_symbols, kAddressSymbols, false)
    ->Arg(kMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CountAtSigns, paste_1MiB_prose, kProse)
    ->Arg(kMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchUtf8, paste_1MiB_prose, kProse)
    ->Arg(kMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemchrUtf8, paste_1MiB_prose, kProse)
    ->Arg(kMiB)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
