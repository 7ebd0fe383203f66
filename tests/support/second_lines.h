// The second lines that the tests expect under the outcome lines, written
// out as the operator reads them (UTF-8), apart from the program's own
// copies, so that a changed or lost word shows.
#pragma once

#include <string>

namespace second_lines {

// How most of them end: check the cable, start the handheld again.
inline const std::string kRetryThen = u8"请检查串口线, 再将手持机重新置于传送界面, 然后按启动";
inline const std::string kRetry = kRetryThen + u8"。";

// Both data procedures.
inline const std::string kNameCheck = u8"手持机发来的文件名未通过校验(线路受干扰?): " + kRetry;
// The upload.
inline const std::string kLengthCheck = u8"手持机发来的数据长度未通过校验(线路受干扰?): " + kRetry;
inline const std::string kRefusedName =
    u8"这个文件名不能在电脑上使用(为空、在数据文件夹之外或是程序自己的文件), 已拒绝: "
    u8"请在手持机上换一个文件名。";

// Under the stop line (and a headless run's interruption): what the
// handheld was left with and that it must be loaded again.
inline const std::string kRestart = u8"请将手持机重新置于传送界面, 然后按启动。";
inline const std::string kStoppedFirmware = u8"手持机中的固件已不完整, 必须重新下载: " + kRestart;
inline const std::string kStoppedData = u8"手持机没有收到完整的文件, 必须重新下载: " + kRestart;
inline const std::string kStoppedUpload = u8"电脑上的文件没有改动, 必须重新上传: " + kRestart;
inline const std::string kStoppedProbe =
    u8"还没有传送任何数据: 需要时请将手持机置于传送界面, 然后按启动。";

}  // namespace second_lines
