#include "history/HistoryRecorder.h"

namespace brisquel {

HistoryRecord HistoryRecorder::RecordOf(const UpdateAttempt& attempt) const {
  HistoryRecord r;
  r.started = HistoryTimeNow();
  r.host = host_;
  r.user = user_;
  r.view = view_;
  r.attempt = attempt;
  return r;
}

std::string HistoryRecorder::Sending(const UpdateAttempt& attempt) {
  if (!Usable()) return unwritable_.empty() ? "the history is not open" : unwritable_;
  std::string problem;
  begun_ = RecordOf(attempt);
  current_ = store_->Begin(begun_, problem);
  return problem;
}

std::string HistoryRecorder::Ended(const UpdateAttempt& attempt, const AttemptOutcome& outcome) {
  // The view said so when it opened the history.
  if (!Usable()) return {};
  if (current_) {
    const std::int64_t id = *current_;
    current_.reset();
    HistoryRecord ended = begun_;
    ended.attempt = attempt;
    ended.outcome = outcome;
    return store_->Complete(id, ended);
  }
  HistoryRecord whole = RecordOf(attempt);
  whole.ended = whole.started;
  whole.outcome = outcome;
  return store_->Add(whole);
}

}  // namespace brisquel
