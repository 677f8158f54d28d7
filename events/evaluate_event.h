#pragma once
// TEvaluateEvent: due in every cycle in which its REXX expression yields YES.

#include "events/event.h"

class TEvaluateEvent : public TEvent {
 public:
  TEvaluateEvent(std::string name, std::uint16_t group, std::string comment, std::int32_t priority,
                 std::unique_ptr<TCommandList> commands, std::string expression,
                 TNamedObjects objects = TNamedObjects::Made);

  std::int32_t GetType() const override { return evEvaluate; }
  bool Test() override;

  std::string Expression;
};
