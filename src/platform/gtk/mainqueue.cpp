// The main queue on the GLib loop: each post is an idle source (a timeout when delayed),
// attached from any thread and run by the main loop in the order posted, never on the spot.
#include "platform/mainqueue.h"

#include "platform/gtk/gtkinternal.h"

namespace platform::gtk {

namespace {

class GLibMainQueue : public MainQueueBackend {
 public:
  void Post(MainQueueTask task, uint32_t delayTicks) override {
    auto* held = new MainQueueTask(std::move(task));
    if (delayTicks == 0)
      g_idle_add_full(G_PRIORITY_DEFAULT, Run, held, Drop);
    else
      g_timeout_add_full(G_PRIORITY_DEFAULT, guint((uint64_t(delayTicks) * 1000 + 59) / 60), Run,
                         held, Drop);
  }

 private:
  static gboolean Run(gpointer held) {
    auto* task = static_cast<MainQueueTask*>(held);
    if (*task) Guarded(*task);
    return G_SOURCE_REMOVE;
  }
  static void Drop(gpointer held) { delete static_cast<MainQueueTask*>(held); }
};

GLibMainQueue gMainQueue;

}  // namespace

void InstallMainQueue() {
  SetMainQueueBackend(&gMainQueue);
}

}  // namespace platform::gtk
