#pragma once
// What every model of the client is given at construction: the application settings to read and the log
// list to write to. Both belong to the AppConfigManager, which outlives every model.

namespace vela {

struct AppSettings;
class LogMessageList;

struct ApplicationContext {
    AppSettings* settings = nullptr;
    LogMessageList* logList = nullptr;
};

} // namespace vela
