#pragma once

#include <QString>

// The outside servers the app talks to. Each defaults to the stand-in on the loopback
// address; one environment variable per endpoint overrides it (tests start the stand-ins
// on port 0 and point the app at them).
namespace Endpoints {

// Default loopback ports of the stand-in servers.
inline constexpr int kContentPort = 18080;
inline constexpr int kAccountPort = 18081;
inline constexpr int kGameWebPort = 18082;
inline constexpr int kForumPort = 18083;
inline constexpr int kChatPort = 18084;
inline constexpr int kMapsPort = 18085;
inline constexpr int kTencentWeiboPort = 18086;

// Base addresses without a trailing slash, e.g. "http://127.0.0.1:18080".
QString contentServer();   // SHUANGLAN_CONTENT_SERVER
QString accountServer();   // SHUANGLAN_ACCOUNT_SERVER
QString gameWebSite();     // SHUANGLAN_GAME_WEB
QString forum();           // SHUANGLAN_FORUM
QString chatServer();      // SHUANGLAN_CHAT_SERVER ("host:port"; the account check normally names it)
QString mapsService();     // SHUANGLAN_MAPS_SERVICE
QString tencentWeibo();    // SHUANGLAN_TWEIBO_SERVER (the Tencent Weibo open API and its login page)

// The content server's interface address: contentServer() + "/index.php?c=mobile_interface".
QString contentInterface();

// Overrides for tests; an empty value returns to the environment/default.
void setOverride(const QString &name, const QString &value);
void clearOverrides();

} // namespace Endpoints
