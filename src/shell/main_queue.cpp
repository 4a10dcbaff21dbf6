#include "shell/main_queue.h"

#include <glib.h>

namespace tavrek {

void MainQueue::post(std::function<void()> job) { push(std::move(job)); }

void MainQueue::post_script(std::string script) { push(std::move(script)); }

void MainQueue::set_script_sink(std::function<void(std::string)> sink) { sink_ = std::move(sink); }

void MainQueue::push(Item item) {
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
    schedule = !scheduled_;
    scheduled_ = true;
  }
  // One idle source at a time drains everything posted so far; the default
  // priority keeps replies and events level with input and drawing.
  if (schedule)
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer self) -> gboolean {
          static_cast<MainQueue*>(self)->drain();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void MainQueue::drain() {
  std::deque<Item> items;
  {
    std::lock_guard lock(mutex_);
    items.swap(items_);
    scheduled_ = false;
  }
  std::string batch;
  auto flush = [&] {
    if (!batch.empty() && sink_) sink_(std::move(batch));
    batch.clear();
  };
  for (Item& item : items) {
    if (auto* script = std::get_if<std::string>(&item)) {
      batch += *script;
      continue;
    }
    flush();
    std::get<std::function<void()>>(item)();
  }
  flush();
}

}  // namespace tavrek
