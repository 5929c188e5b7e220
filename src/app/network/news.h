// The maker's news: a short message with a link, fetched in the background at start-up as
// an update document holding a "motd" element, kept in the application data and shown for
// a week in the "Latest News" pane (app/feedpane.h).
#pragma once

#include <string>

#include "foundation/core/dates.h"

inline constexpr tDate kNewsLifetime = 604800;  // seconds: a message shows for 7 days

// The path of the news service below its address.
inline constexpr char kNewsFeedPath[] = "services/news_feed.php";
// Logged (as an error) when a fetch fails or its reply is not an update document.
inline constexpr char kNewsFetchFailed[] = "news feed fetch failed";

// Starts the background fetch of the news from the "news" service; the idle pass hands the
// document to the update check, which reads its "motd". Nothing is contacted without an
// address, and nothing starts while another background fetch runs. Answers whether it
// started.
bool StartNewsFeedBackgroundCheck();

// Before a document's elements are read: the message and link are emptied, the date kept.
void ClearNews();
// A "motd" element's date (day/month/year; unreadable gives 0), message and link, the texts
// cut at 255 bytes. A message a week old or more is dropped at once.
void ReadNews(const std::string& date, const std::string& message, const std::string& link);
// Whether the message is to be shown today: not older than a week and not empty.
bool NewsIsCurrent();
// Opens the link in the browser, "https://" in front of one without a scheme.
bool OpenNewsLink();
