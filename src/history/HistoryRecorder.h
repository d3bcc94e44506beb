// A view's update history as the update procedure writes to it: the store,
// and who, where and on which drive the view runs the update.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "history/HistoryStore.h"
#include "ops/UpdateHistory.h"

namespace brisquel {

class HistoryRecorder : public UpdateHistory {
 public:
  // `store` may be null or read-only: `unwritable` says why, and each
  // attempt's Sending says it again, before anything is sent.
  HistoryRecorder(HistoryStore* store, std::string unwritable, std::string host, std::string user,
                  std::string view)
      : store_(store),
        unwritable_(std::move(unwritable)),
        host_(std::move(host)),
        user_(std::move(user)),
        view_(std::move(view)) {}

  std::string Sending(const UpdateAttempt& attempt) override;
  std::string Ended(const UpdateAttempt& attempt, const AttemptOutcome& outcome) override;

 private:
  bool Usable() const { return store_ && store_->Writable(); }
  HistoryRecord RecordOf(const UpdateAttempt& attempt) const;

  HistoryStore* store_;
  std::string unwritable_;
  std::string host_, user_, view_;
  // The attempt under way: its record's id and what it was begun with.
  std::optional<std::int64_t> current_;
  HistoryRecord begun_;
};

}  // namespace brisquel
