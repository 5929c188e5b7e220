// 'Eval' round trips through the events object on a private session bus: the call, the
// event made of its parameters, the dispatch and evaluation, and the reply.
#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <atomic>
#include <thread>

#include "app/shell/appleevents.h"
#include "app/shell/eventbus.h"
#include "framework/core/application.h"

namespace {

// Only the dispatch: the bench measures the events, not the application's start-up.
class EventsApp : public CApplication {
 public:
  void DoAppleEvent(CAppleEvent* event) override { DispatchAppleEvent(event); }
};

GDBusConnection* Connect(GTestDBus* bus) {
  auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  return g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(bus), flags, nullptr,
                                                nullptr, nullptr);
}

void BM_EvalRoundTrip(benchmark::State& state) {
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  gApplication = new EventsApp;
  // The object's calls are dispatched on the server's own thread and loop.
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::atomic<bool> ready{false};
  std::string name;
  std::thread server([&] {
    g_main_context_push_thread_default(context);
    GDBusConnection* connection = Connect(bus);
    unsigned registration = ExportEventsObject(connection);
    name = g_dbus_connection_get_unique_name(connection);
    ready = true;
    g_main_loop_run(loop);
    UnexportEventsObject(connection, registration);
    g_object_unref(connection);
    g_main_context_pop_thread_default(context);
  });
  while (!ready) std::this_thread::yield();
  GDBusConnection* client = Connect(bus);
  for (auto _ : state) {
    SentEvent sent = SendEventOverBus(client, name.c_str(), "QSAP", "Eval", {{"----", "2*3+1"}});
    if (sent.result != "7") state.SkipWithError("wrong answer");
  }
  // Per second of the wall clock: the caller mostly waits on the other side.
  state.counters["round trips/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  g_object_unref(client);
  g_main_loop_quit(loop);
  server.join();
  g_main_loop_unref(loop);
  g_main_context_unref(context);
  // The application object stays: nothing was made that it would take down.
  gApplication = nullptr;
  g_test_dbus_down(bus);
  g_object_unref(bus);
}
BENCHMARK(BM_EvalRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
