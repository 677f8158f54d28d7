// The RUN commands of each block followed breadth first. An event that some chain of RUNs
// reaches is reached along its shortest chain too, which holds no event twice, so the
// daemon's refusal of an event already in the chain never keeps it out; only the depth
// does.

#include "status/run_reach.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "base/text.h"
#include "events/run_command.h"
#include "exec/command_list.h"

std::vector<std::vector<std::size_t>> RunReach(const TEventList& events) {
  const std::size_t count = events.Count();
  std::unordered_map<std::string, std::size_t> firstOfName;
  for (std::size_t i = 0; i < count; ++i) firstOfName.emplace(events.At(i)->Name, i);

  std::vector<std::vector<std::size_t>> direct(count);
  for (std::size_t i = 0; i < count; ++i) {
    const TCommandList* commands = events.At(i)->Commands.get();
    if (commands == nullptr) continue;
    for (const auto& command : commands->Items) {
      const auto* run = dynamic_cast<const TRunCommand*>(command.get());
      if (run == nullptr) continue;
      const auto found = firstOfName.find(UpperCase(Trim(run->Name)));
      if (found != firstOfName.end()) direct[i].push_back(found->second);
    }
  }

  std::vector<std::vector<std::size_t>> reach(count);
  std::vector<std::size_t> seenFrom(count, count);  // the root whose search last saw the event
  std::vector<std::size_t> level;
  std::vector<std::size_t> next;
  for (std::size_t root = 0; root < count; ++root) {
    if (direct[root].empty()) continue;
    seenFrom[root] = root;
    level.assign(1, root);
    // A RUN at nesting depth d enters its event at depth d + 1; the root runs at depth 0.
    for (std::uint16_t depth = 0; depth < kMaxNestingDepth && !level.empty(); ++depth) {
      next.clear();
      for (const std::size_t event : level) {
        for (const std::size_t target : direct[event]) {
          if (seenFrom[target] == root) continue;
          seenFrom[target] = root;
          reach[root].push_back(target);
          next.push_back(target);
        }
      }
      level.swap(next);
    }
    std::sort(reach[root].begin(), reach[root].end());
  }
  return reach;
}
