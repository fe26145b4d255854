// Generic data at scale: a container document of 1,000,000 members read
// into a container, and 1,000,000 distinct tag names registered.
//
//   bench_json [benchmark flags]
//
// Both must grow linearly: every member costs one tag lookup, one hint
// lookup and one store lookup, each amortised constant time.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "system/json_data.h"
#include "system/tag_registry.h"

namespace {

using KxSystem::KxContainer;
using KxSystem::KxTagRegistry;

constexpr int kMembers = 1000000;

// A container document of kMembers members named prefix + i: numbers (every
// tenth with an "i" hint), strings and booleans in turn.
std::string Document(const std::string& prefix) {
  std::string text = "{\"type\":\"container\",\"version\":\"0.91\"";
  text.reserve(static_cast<size_t>(kMembers) * 24);
  std::string hints;
  for (int i = 0; i < kMembers; ++i) {
    const std::string name = prefix + std::to_string(i);
    text += ",\"" + name + "\":";
    switch (i % 3) {
      case 0: text += std::to_string(i); break;
      case 1: text += "\"v" + std::to_string(i) + "\""; break;
      default: text += i % 2 ? "true" : "false";
    }
    if (i % 30 == 0) hints += (hints.empty() ? "\"" : ",\"") + name + "\":\"i\"";
  }
  text += ",\"kxhint\":{" + hints + "}}";
  return text;
}

bool ReadDocument(const std::string& text) {
  rapidjson::Document doc;
  KxContainer container;
  return KxSystem::KxJSONReportParseError(doc, text) && KxSystem::KxReadContainerJSON(container, doc);
}

// Every iteration reads a document of names never seen before, so each
// member also registers its name.
void BM_ReadMillionMemberDocumentNewNames(benchmark::State& state) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string text = Document("n" + std::to_string(round++) + "_");
    state.ResumeTiming();
    if (!ReadDocument(text)) state.SkipWithError("document not read");
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_ReadMillionMemberDocumentNewNames)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same document again: names known to the reading thread.
void BM_ReadMillionMemberDocumentKnownNames(benchmark::State& state) {
  const std::string text = Document("known_");
  ReadDocument(text);
  for (auto _ : state)
    if (!ReadDocument(text)) state.SkipWithError("document not read");
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_ReadMillionMemberDocumentKnownNames)->Unit(benchmark::kMillisecond)->Iterations(3);

const std::vector<std::string>& TagNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    out.reserve(kMembers);
    for (int i = 0; i < kMembers; ++i) out.push_back("tag name " + std::to_string(i));
    return out;
  }();
  return names;
}

// 1,000,000 distinct names registered in a fresh registry.
void BM_RegisterMillionTagNames(benchmark::State& state) {
  const std::vector<std::string>& names = TagNames();
  for (auto _ : state) {
    state.PauseTiming();
    auto registry = std::make_unique<KxTagRegistry>();
    state.ResumeTiming();
    for (const std::string& name : names) benchmark::DoNotOptimize(registry->LookupString(name));
    state.PauseTiming();
    registry.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_RegisterMillionTagNames)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same names once registered: the first round finds them in the shared
// table, later rounds in the thread's own.
void BM_LookUpMillionKnownTagNames(benchmark::State& state) {
  const std::vector<std::string>& names = TagNames();
  KxTagRegistry registry;
  for (const std::string& name : names) registry.LookupString(name);
  for (auto _ : state)
    for (const std::string& name : names) benchmark::DoNotOptimize(registry.LookupString(name));
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_LookUpMillionKnownTagNames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
