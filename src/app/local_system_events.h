#pragma once
// The running copy's ears without window messages: the single-instance requests through the
// local socket of instance_channel.h, device changes through the DeviceWatcher.
#include <QString>

#include <memory>

#include "app/system_events.h"

namespace tallowin::app {

class DeviceWatcher;
class InstanceServer;

class LocalSystemEvents final : public SystemEvents {
public:
    LocalSystemEvents(SystemEventHandlers handlers, const QString& instanceName);
    ~LocalSystemEvents() override;

    [[nodiscard]] bool receivesRequests() const override { return listening_; }

private:
    SystemEventHandlers handlers_;
    std::unique_ptr<InstanceServer> server_;
    std::unique_ptr<DeviceWatcher> devices_;
    bool listening_ = false;
};

}  // namespace tallowin::app
