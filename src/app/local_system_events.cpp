/*
 * Routes requests from the instance server, and device changes when a device handler is given, to
 * the matching handlers; the listen result becomes receivesRequests().
 */
#include "app/local_system_events.h"

#include "app/device_watcher.h"
#include "app/instance_channel.h"

namespace tallowin::app {
namespace {

// An unset handler turns its event into nothing.
void call(const std::function<void()>& handler)
{
    if (handler)
        handler();
}

}  // namespace

LocalSystemEvents::LocalSystemEvents(SystemEventHandlers handlers, const QString& instanceName)
    : handlers_(std::move(handlers)), server_(std::make_unique<InstanceServer>(instanceName))
{
    // Each connection's context is the emitting object, so it ends when that object is destroyed.
    QObject::connect(server_.get(), &InstanceServer::restoreRequested, server_.get(),
                     [this] { call(handlers_.restoreRequested); });
    QObject::connect(server_.get(), &InstanceServer::uninstallRequested, server_.get(),
                     [this] { call(handlers_.uninstallRequested); });
    // The signals are connected before listening starts.
    listening_ = server_->listen();
    // No watcher exists without a handler for its changes.
    if (handlers_.devicesChanged) {
        devices_ = std::make_unique<DeviceWatcher>();
        QObject::connect(devices_.get(), &DeviceWatcher::changed, devices_.get(),
                         [this] { call(handlers_.devicesChanged); });
    }
}

LocalSystemEvents::~LocalSystemEvents() = default;

}  // namespace tallowin::app
