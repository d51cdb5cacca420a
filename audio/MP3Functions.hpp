/*
 * Gathers the libmpg123 calls in a table of function pointers, so that code can call the decoder
 * through a table it is given. Every pointer starts null until a table is filled.
 */
#pragma once
// The 18 libmpg123 entry points the MP3 component calls, by the header's names.
#include <mpg123.h>

namespace tlv {

// Each type is taken from mpg123.h with decltype, so a signature that changes there changes here
// too.
struct MP3Functions {
  decltype(&mpg123_init) init = nullptr;
  decltype(&mpg123_new) create = nullptr;
  decltype(&mpg123_delete) destroy = nullptr;
  decltype(&mpg123_exit) exit = nullptr;
  decltype(&mpg123_param) param = nullptr;
  decltype(&mpg123_rates) rates = nullptr;
  decltype(&mpg123_format) format = nullptr;
  decltype(&mpg123_open_feed) openFeed = nullptr;
  decltype(&mpg123_feed) feed = nullptr;
  decltype(&mpg123_decode_frame) decodeFrame = nullptr;
  decltype(&mpg123_getformat) getFormat = nullptr;
  decltype(&mpg123_scan) scan = nullptr;
  decltype(&mpg123_length) length = nullptr;
  decltype(&mpg123_open) open = nullptr;
  decltype(&mpg123_open_handle) openHandle = nullptr;
  decltype(&mpg123_replace_reader_handle) replaceReaderHandle = nullptr;
  decltype(&mpg123_close) close = nullptr;
  decltype(&mpg123_info) info = nullptr;

  // The linked library's.
  static MP3Functions Linked();
  bool complete() const;
};

} // namespace tlv
