#pragma once
// The process-wide registry of the event semaphores that SEMAPHORE commands create and
// open, keyed by the trimmed, upper-cased name. One lock per operation; a wait never
// holds it while it waits.

#include <cstdint>
#include <string_view>

inline constexpr std::int32_t kSemAlreadyRegistered = 1345;
inline constexpr std::int32_t kSemNotRegistered = -1;

class TSemRegistry;
extern TSemRegistry* SemRegistry;

void CreateSemRegistry();
void DestroySemRegistry();

std::int32_t CreateSem(std::string_view name);
std::int32_t OpenSem(std::string_view name);
std::int32_t CloseSem(std::string_view name);
std::int32_t PostSem(std::string_view name);
std::int32_t ResetSem(std::string_view name);
std::int32_t WaitSem(std::string_view name, std::int32_t timeout);
