#pragma once
// OS/2's wildcards in the last part of a path, byte for byte: * matches any run of bytes
// (none too), ? one byte. The search for files and the flag watcher's question "could
// this new file be a match?" must agree, so both use this one rule.

namespace os2 {

bool WildcardMatches(const char* pattern, const char* name);

}  // namespace os2
