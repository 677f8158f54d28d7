# Writes the header of the page's files, each as a raw string literal, at build time:
# cmake -DOUTPUT=page_assets.h -DSTYLE=style.css -DSCRIPT=refresh.js -P embed_assets.cmake
file(READ ${STYLE} style)
file(READ ${SCRIPT} script)
foreach(asset IN ITEMS style script)
  string(FIND "${${asset}}" ")tavweb_asset\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${asset} holds the literal's end )tavweb_asset\"")
  endif()
endforeach()
file(WRITE ${OUTPUT}.tmp "#pragma once
// Generated at build time from tavweb/page/ (tavweb/embed_assets.cmake): the page's files,
// built into the program.

#include <string_view>

inline constexpr std::string_view kStyleCss = R\"tavweb_asset(${style})tavweb_asset\";
inline constexpr std::string_view kRefreshJs = R\"tavweb_asset(${script})tavweb_asset\";
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
