#pragma once

#include <curl/curl.h>

#include "platform/unique_handle.h"

// Owners of libcurl's resources, released the way every resource of the program is: once,
// when the owner goes away.
namespace tulvo::http {

// One transfer's easy handle.
using CurlEasy = platform::UniquePointer<CURL, curl_easy_cleanup>;

// A multi handle, which drives easy handles without blocking.
using CurlMulti = platform::UniquePointer<CURLM, curl_multi_cleanup>;

// A list of texts, such as request headers; it must outlive every handle that was given it.
using CurlList = platform::UniquePointer<curl_slist, curl_slist_free_all>;

// An easy handle added to a multi handle: the membership ends (the handle is removed) when
// its owner goes away. Both handles must outlive it.
struct CurlMembership {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
};

struct CurlMembershipTraits {
  using Value = CurlMembership;
  static constexpr Value invalid() { return {}; }
  static constexpr bool valid(const Value& member) { return member.multi != nullptr; }
  static void close(const Value& member) { curl_multi_remove_handle(member.multi, member.easy); }
};

using CurlMultiMember = platform::UniqueHandle<CurlMembershipTraits>;

// Appends a text to the list; false (the list unchanged) when memory runs out.
inline bool append(CurlList& list, const char* text) {
  curl_slist* head = curl_slist_append(list.get(), text);
  if (head == nullptr)
    return false;
  // The old head, if any, is still the list's head: it changes only for an empty list.
  (void)list.release();
  list.reset(head);
  return true;
}

}  // namespace tulvo::http
