// Field access on a record image: Fetch (text out), Stash (text in), GetField (raw copy)
// and the typed getters and setters, each timed per field over every field of a table
// (items per second = fields per second). The program replaces operator new to count
// allocations; the typed paths must make none, and each benchmark reports its allocations
// per field. Also the cost of appending to a framework list, which must grow linearly.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "model/records/record.h"
#include "schema/schema.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

// The replacements pair malloc with free; GCC cannot see that through the inlined calls.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
#pragma GCC diagnostic pop

namespace {

// A detached record of the table with every field holding a typical value.
CRecord* FilledRecord(int16_t table) {
  CRecord* record = new CGenericRecord(table);
  record->IRecord(nullptr);
  Str255 text;
  for (int16_t f = 4; f < record->NumFields(); ++f) {
    switch (record->FieldSchema(f).type) {
      case kString:
        StdToP("Wellington branch", text);
        break;
      case kDate:
      case kTime:
        StdToP("15/03/2024", text);
        break;
      case kCharShort:
        StdToP("BK", text);
        break;
      case kBoolean:
        StdToP("True", text);
        break;
      default:
        StdToP("1234.5", text);
    }
    record->Stash(f, text);
  }
  return record;
}

void Report(benchmark::State& state, CRecord* record, long allocations) {
  int64_t fields = state.iterations() * (record->NumFields() - 4);
  state.SetItemsProcessed(fields);
  state.counters["allocs/field"] = fields ? double(allocations) / double(fields) : 0.0;
  state.counters["ns/field"] =
      benchmark::Counter(double(fields), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  record->Dispose();
}

void BM_FetchPerField(benchmark::State& state) {
  CRecord* record = FilledRecord(int16_t(state.range(0)));
  Str255 text;
  long before = gAllocations.load();
  for (auto _ : state) {
    for (int16_t f = 4; f < record->NumFields(); ++f) {
      record->Fetch(f, text);
      benchmark::DoNotOptimize(text[0]);
    }
  }
  Report(state, record, gAllocations.load() - before);
}

void BM_StashPerField(benchmark::State& state) {
  CRecord* record = FilledRecord(int16_t(state.range(0)));
  std::vector<std::vector<unsigned char>> texts;
  for (int16_t f = 4; f < record->NumFields(); ++f) {
    Str255 text;
    record->Fetch(f, text);
    texts.emplace_back(text, text + 256);
  }
  long before = gAllocations.load();
  for (auto _ : state) {
    for (int16_t f = 4; f < record->NumFields(); ++f) record->Stash(f, texts[std::size_t(f - 4)].data());
    benchmark::ClobberMemory();
  }
  Report(state, record, gAllocations.load() - before);
}

void BM_GetFieldPerField(benchmark::State& state) {
  CRecord* record = FilledRecord(int16_t(state.range(0)));
  unsigned char buffer[kLongFieldPart];
  long before = gAllocations.load();
  for (auto _ : state) {
    for (int16_t f = 4; f < record->NumFields(); ++f) {
      record->GetField(f, buffer);
      benchmark::DoNotOptimize(buffer[0]);
    }
  }
  long allocations = gAllocations.load() - before;
  if (allocations != 0) state.SkipWithError("GetField allocated");
  Report(state, record, allocations);
}

// Each field read and written back through the typed accessor of its type.
void BM_TypedGetSetPerField(benchmark::State& state) {
  CRecord* record = FilledRecord(int16_t(state.range(0)));
  Str255 text;
  long before = gAllocations.load();
  for (auto _ : state) {
    for (int16_t f = 4; f < record->NumFields(); ++f) {
      switch (record->FieldSchema(f).type) {
        case kLong:
          record->SetLong(f, record->GetLong(f) + 1);
          break;
        case kShort:
          record->SetShort(f, int16_t(record->GetShort(f) + 1));
          break;
        case kByte:
          record->SetByte(f, int8_t(record->GetByte(f) + 1));
          break;
        case kCharShort:
          record->SetTwoLetter(f, record->GetTwoLetter(f));
          break;
        case kDate:
          record->SetDate(f, record->GetDate(f));
          break;
        case kTime:
          record->SetStamp(f, record->GetStamp(f));
          break;
        case kDecimal:
          record->SetMoney(f, record->GetMoney(f) + 0.01);
          break;
        case kDouble:
          record->SetDouble(f, record->GetDouble(f) + 1);
          break;
        case kFloat:
          record->SetFloat(f, record->GetFloat(f) + 1);
          break;
        case kBoolean:
          record->SetBool(f, !record->GetBool(f));
          break;
        case kString:
          record->GetText(f, text);
          record->SetText(f, text);
          break;
        default:
          break;
      }
    }
    benchmark::ClobberMemory();
  }
  long allocations = gAllocations.load() - before;
  if (allocations != 0) state.SkipWithError("a typed accessor allocated");
  Report(state, record, allocations);
}

void Tables(benchmark::internal::Benchmark* bench) {
  bench->ArgName("table");
  for (int16_t table : {kAccountFile, kTransactionFile, kNameFile}) bench->Arg(table);
}

BENCHMARK(BM_FetchPerField)->Apply(Tables);
BENCHMARK(BM_StashPerField)->Apply(Tables);
BENCHMARK(BM_GetFieldPerField)->Apply(Tables);
BENCHMARK(BM_TypedGetSetPerField)->Apply(Tables);

// Appending n items: the time per item stays flat as n grows.
void BM_ListAppend(benchmark::State& state) {
  std::vector<CObject*> objects(std::size_t(state.range(0)));
  for (CObject*& object : objects) object = new CObject;
  for (auto _ : state) {
    auto* list = new CList;
    list->IList();
    for (CObject* object : objects) list->Append(object);
    benchmark::DoNotOptimize(list->LastItem());
    list->Dispose();
  }
  for (CObject* object : objects) object->Dispose();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListAppend)->Arg(1000)->Arg(100000);

}  // namespace
