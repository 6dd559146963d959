// The pipeline manager's task factory: one task of the asked type, made from what the view hands over.

#include "cameras/Camera.h"
#include "devices/Plugin.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceGroup.h"
#include "pipeline/CameraTask.h"
#include "pipeline/NvencTask.h"
#include "pipeline/PipelineManager.h"
#include "pipeline/PluginTask.h"
#include "pipeline/SinkTasks.h"

namespace vela {

namespace {

// A variant that isNull reports "NULL" in the message instead of a type name.
QString variantTypeName(const QVariant& info) {
    return info.isNull() ? QStringLiteral("NULL") : QString::fromLatin1(info.typeName());
}

// The text of a refused conversion, "{}" filled with the type the variant holds.
QString conversionError(const char* format, const QVariant& info) {
    // Every "{}" is replaced; each format used below holds exactly one.
    return QString::fromLatin1(format).replace(QLatin1String("{}"), variantTypeName(info));
}

} // namespace

ProcessingTask* PipelineManager::createProcessingTask(const ApplicationContext& context, bool skipSetup,
                                                      ProcessingTask::Type type, int id,
                                                      const QVariant& taskVariantInfo, IDeviceHost* server,
                                                      CudaDevice* gpuDevice, QString& errorText) {
    // Every case returns. errorText is written only on the paths that return null, so callers
    // should test the returned pointer rather than the text.
    switch (type) {
    case ProcessingTask::Camera:
        // A variant of the wrong type is refused, and the message names the type it actually
        // holds.
        if (!taskVariantInfo.canConvert<vela::Camera*>()) {
            errorText =
                conversionError("Trying to instantiate a CameraTask but the taskVariantInfo type \"{}\" "
                                "cannot be converted to Camera",
                                taskVariantInfo);
            return nullptr;
        }
        return new CameraTask(context, skipSetup, id, server, gpuDevice,
                              taskVariantInfo.value<vela::Camera*>());
    // Display is a value of the enumeration but is always refused here.
    case ProcessingTask::Display:
        errorText = QStringLiteral("Image Display Processing Task not implemented yet!");
        return nullptr;
    case ProcessingTask::Plugin: {
        if (!taskVariantInfo.canConvert<vela::Plugin*>()) {
            errorText =
                conversionError("Trying to instantiate a PluginTask but the taskVariantInfo type \"{}\" "
                                "cannot be converted to Plugin* type",
                                taskVariantInfo);
            return nullptr;
        }
        // The task's parameters and ports come from the plug-in, so a task without one could never run.
        const vela::Plugin* plugin = taskVariantInfo.value<vela::Plugin*>();
        // canConvert succeeds for a variant that holds a null Plugin*, so the pointer itself must
        // be tested as well.
        if (plugin == nullptr) {
            errorText = QStringLiteral("Trying to instantiate a PluginTask without a plugin");
            return nullptr;
        }
        return new PluginTask(context, skipSetup, id, server, gpuDevice, plugin);
    }
    case ProcessingTask::Compression:
        // The encoder's recording devices are its server's: without one it could record nowhere.
        if (server == nullptr) {
            errorText = QStringLiteral("Trying to instantiate an NvencTask without a server");
            return nullptr;
        }
        return new NvencTask(context, skipSetup, id, server, gpuDevice);
    case ProcessingTask::Rtmp:
        // The RTMP sender takes no variant; taskVariantInfo and gpuDevice are not used.
        return new RtmpTask(context, skipSetup, id, server);
    case ProcessingTask::DiskSaving:
        if (!taskVariantInfo.canConvert<StorageDevice*>()) {
            errorText = conversionError("Trying to instantiate a DiskSavingTask but the taskVariantInfo type "
                                        "\"{}\" cannot be converted to StorageDevice",
                                        taskVariantInfo);
            return nullptr;
        }
        // The disk writers take their storage target from the variant; gpuDevice is not passed on.
        return new DiskSavingTask(context, skipSetup, id, server, taskVariantInfo.value<StorageDevice*>());
    case ProcessingTask::DiskSavingGroup:
        if (!taskVariantInfo.canConvert<StorageDeviceGroup*>()) {
            errorText =
                conversionError("Trying to instantiate a DiskSavingGroupTask but the taskVariantInfo type "
                                "\"{}\" cannot be converted to StorageDeviceGroup",
                                taskVariantInfo);
            return nullptr;
        }
        return new DiskSavingGroupTask(context, skipSetup, id, server,
                                       taskVariantInfo.value<StorageDeviceGroup*>());
    }
    // Reached only for an int cast to Type that matches no case: 7 gives "The processing task type
    // 7 has no implementation yet".
    errorText =
        QStringLiteral("The processing task type %1 has no implementation yet").arg(static_cast<int>(type));
    return nullptr;
}

} // namespace vela
