#include "discovery/uSetupApiEnum.h"

#include <algorithm>
#include <cctype>

#include "discovery/PciNames.h"

namespace brisquel {

constexpr std::array<std::string_view, 22> kBusTypeNames = {
    "UNKNOWN", "SCSI",  "ATAPI", "ATA",  "1394", "SSA",          "FIBRE",   "USB",
    "RAID",    "iSCSI", "SAS",   "SATA", "SD",   "MMC",          "VIRTUAL", "FILE BACKED VIRTUAL",
    "SPACES",  "NVMe",  "SCM",   "UFS",  "MAX",  "MAX RESERVED",
};
static_assert(kBusTypeNames.size() == 22);
static_assert(kBusTypeNames[kBusTypeUsb] == "USB");

std::string BusTypeName(std::uint8_t code) {
  if (code < kBusTypeNames.size()) return std::string(kBusTypeNames[code]);
  // Hex, as the system's own bus-type constants are written, so an unnamed
  // code reads as a code and not as a name.
  return "0x" + UpperHex(code, 2);
}

void ClearDriveTable(DiscoveryState& state) {
  state.DriveTable.fill(TST_PhysicalDrive{});
}

namespace {

// `index`: the record's place, for a disk the platform gives no name.
void FillRecord(TST_PhysicalDrive& drive, const DiskInterfaceInfo& info, int index) {
  drive.DevicePath = info.devicePath;
  drive.DisplayName = info.friendlyName ? *info.friendlyName : "Disk " + std::to_string(index);
  if (info.deviceNumber) {
    drive.DeviceNumber = *info.deviceNumber;
    drive.PhysicalDrivePath = PhysicalDrivePathOf(*info.deviceNumber);
  } else {
    drive.DeviceNumber = -1;
  }
  drive.AdapterValid = info.adapterValid;
  if (info.adapterValid) {
    drive.MaxTransferLength = info.maxTransferLength;
    drive.MaxPhysicalPages = info.maxPhysicalPages;
    drive.AlignmentMask = info.alignmentMask;
    drive.AdapterUsesPio = info.adapterUsesPio;
    drive.BusType = info.busType;
  }
  drive.NvmeBehindUsb = info.nvmeBehindUsb;
}

// Windows' names are the same in any case.
bool SamePath(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::string PhysicalDrivePathOf(std::int32_t deviceNumber) {
  return "\\\\.\\PhysicalDrive" + std::to_string(deviceNumber);
}

DiskLookup DiskEnumerator::LookUp(const std::string& path) {
  DiskLookup found;
  if (!Available() || !Begin()) {
    found.refusal = "the system's list of disks cannot be read";
    return found;
  }
  for (int i = 0; i < static_cast<int>(kDriveTableSize); ++i) {
    DiskInterfaceInfo info;
    const DiskStep step = Query(i, info);
    if (step == DiskStep::noMoreItems) break;
    if (step == DiskStep::failed) continue;
    if (SamePath(info.devicePath, path) ||
        (info.deviceNumber && SamePath(PhysicalDrivePathOf(*info.deviceNumber), path))) {
      found.disk = info;
      break;
    }
  }
  End();
  if (!found.disk) found.refusal = path + " is no disk of `list`";
  return found;
}

DiskLookup LookUpPhysicalDrive(DiskEnumerator& disks, DiscoveryState& state,
                               const std::string& path) {
  ClearDriveTable(state);
  DiskLookup found = disks.LookUp(path);
  if (found.disk) FillRecord(state.DriveTable[0], *found.disk, 0);
  return found;
}

int EnumeratePhysicalDrives(DiskEnumerator& disks, DiscoveryState& state) {
  ClearDriveTable(state);
  if (!disks.Available() || !disks.Begin()) return 0;

  // Without an end-of-list answer the walk stops at the table's size.
  int count = static_cast<int>(kDriveTableSize);
  for (int i = 0; i < static_cast<int>(kDriveTableSize); ++i) {
    DiskInterfaceInfo info;
    const DiskStep step = disks.Query(i, info);
    if (step == DiskStep::noMoreItems) {
      count = i;
      break;
    }
    if (step == DiskStep::failed) continue;

    FillRecord(state.DriveTable[static_cast<std::size_t>(i)], info, i);
  }
  disks.End();
  return count;
}

}  // namespace brisquel
