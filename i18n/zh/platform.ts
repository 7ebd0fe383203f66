<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>zorvan</name>
    <message>
        <source>no error</source>
        <translation>没有错误</translation>
    </message>
    <message>
        <source>%1: no error</source>
        <translation>%1: 没有错误</translation>
    </message>
    <message>
        <source>bad port URL</source>
        <translation>串口 URL 有误</translation>
    </message>
    <message>
        <source>%1: bad port URL</source>
        <translation>%1: 串口 URL 有误</translation>
    </message>
    <message>
        <source>host not found</source>
        <translation>找不到主机</translation>
    </message>
    <message>
        <source>%1: host not found</source>
        <translation>%1: 找不到主机</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>连接被拒绝</translation>
    </message>
    <message>
        <source>%1: connection refused</source>
        <translation>%1: 连接被拒绝</translation>
    </message>
    <message>
        <source>no answer within the connect time</source>
        <translation>连接时限内无应答</translation>
    </message>
    <message>
        <source>%1: no answer within the connect time</source>
        <translation>%1: 连接时限内无应答</translation>
    </message>
    <message>
        <source>the server refused the line settings</source>
        <translation>服务器不接受线路设置</translation>
    </message>
    <message>
        <source>%1: the server refused the line settings</source>
        <translation>%1: 服务器不接受线路设置</translation>
    </message>
    <message>
        <source>no such line setting</source>
        <translation>没有这样的线路设置</translation>
    </message>
    <message>
        <source>%1: no such line setting</source>
        <translation>%1: 没有这样的线路设置</translation>
    </message>
    <message>
        <source>the port is in use</source>
        <translation>该串口已被占用</translation>
    </message>
    <message>
        <source>%1: the port is in use</source>
        <translation>%1: 该串口已被占用</translation>
    </message>
    <message>
        <source>connection dropped</source>
        <translation>连接已断开</translation>
    </message>
    <message>
        <source>%1: connection dropped</source>
        <translation>%1: 连接已断开</translation>
    </message>
    <message>
        <source>the port is not open</source>
        <translation>串口没有打开</translation>
    </message>
    <message>
        <source>%1: the port is not open</source>
        <translation>%1: 串口没有打开</translation>
    </message>
    <message>
        <source>the network takes no more</source>
        <translation>网络不再接收数据</translation>
    </message>
    <message>
        <source>%1: the network takes no more</source>
        <translation>%1: 网络不再接收数据</translation>
    </message>
    <message>
        <source>the server passed a limit of the port; the connection was dropped</source>
        <translation>服务器超出了串口的限度, 连接已断开</translation>
    </message>
    <message>
        <source>%1: the server passed a limit of the port; the connection was dropped</source>
        <translation>%1: 服务器超出了串口的限度, 连接已断开</translation>
    </message>
    <message>
        <source>the server speaks another protocol</source>
        <translation>服务器使用的是另一种协议</translation>
    </message>
    <message>
        <source>%1: the server speaks another protocol</source>
        <translation>%1: 服务器使用的是另一种协议</translation>
    </message>
    <message>
        <source>system error</source>
        <translation>系统错误</translation>
    </message>
    <message>
        <source>%1: system error</source>
        <translation>%1: 系统错误</translation>
    </message>
    <message>
        <source>the server refused COM port control</source>
        <translation>服务器拒绝了 COM 端口控制</translation>
    </message>
    <message>
        <source>%1: the server refused COM port control</source>
        <translation>%1: 服务器拒绝了 COM 端口控制</translation>
    </message>
    <message>
        <source>the port is in use (the server says: %1)</source>
        <translation>该串口已被占用(服务器说: %1)</translation>
    </message>
    <message>
        <source>%1: the port is in use (the server says: %2)</source>
        <translation>%1: 该串口已被占用(服务器说: %2)</translation>
    </message>
    <message>
        <source>connection dropped (%1)</source>
        <translation>连接已断开(%1)</translation>
    </message>
    <message>
        <source>%1: connection dropped (%2)</source>
        <translation>%1: 连接已断开(%2)</translation>
    </message>
    <message>
        <source>closed by the server</source>
        <translation>服务器关闭了连接</translation>
    </message>
    <message>
        <source>%1: closed by the server</source>
        <translation>%1: 服务器关闭了连接</translation>
    </message>
    <message>
        <source>the server passed a limit of the port; the connection was dropped (%1)</source>
        <translation>服务器超出了串口的限度, 连接已断开(%1)</translation>
    </message>
    <message>
        <source>%1: the server passed a limit of the port; the connection was dropped (%2)</source>
        <translation>%1: 服务器超出了串口的限度, 连接已断开(%2)</translation>
    </message>
    <message>
        <source>more than %1 bytes of data arrived unread</source>
        <translation>超过 %1 字节的数据收到后没有被读取</translation>
    </message>
    <message>
        <source>%1: more than %2 bytes of data arrived unread</source>
        <translation>%1: 超过 %2 字节的数据收到后没有被读取</translation>
    </message>
    <message>
        <source>a Telnet subnegotiation longer than %1 bytes</source>
        <translation>Telnet 子协商超过 %1 字节</translation>
    </message>
    <message>
        <source>%1: a Telnet subnegotiation longer than %2 bytes</source>
        <translation>%1: Telnet 子协商超过 %2 字节</translation>
    </message>
    <message>
        <source>our Telnet answers wait unsent past %1 bytes: the server reads nothing</source>
        <translation>待发的 Telnet 应答超过 %1 字节仍发不出去: 服务器不读取任何数据</translation>
    </message>
    <message>
        <source>%1: our Telnet answers wait unsent past %2 bytes: the server reads nothing</source>
        <translation>%1: 待发的 Telnet 应答超过 %2 字节仍发不出去: 服务器不读取任何数据</translation>
    </message>
    <message>
        <source>the server sends data but no Telnet: it seems to be a raw TCP port, socket://%1</source>
        <translation>服务器发来数据, 但没有 Telnet 协商: 它看来是原始 TCP 端口, 应写作 socket://%1</translation>
    </message>
    <message>
        <source>%1: the server sends data but no Telnet: it seems to be a raw TCP port, socket://%2</source>
        <translation>%1: 服务器发来数据, 但没有 Telnet 协商: 它看来是原始 TCP 端口, 应写作 socket://%2</translation>
    </message>
    <message>
        <source>the server opens with Telnet option talk: it seems to be an RFC 2217 port, rfc2217://%1</source>
        <translation>服务器一连接就进行 Telnet 选项协商: 它看来是 RFC 2217 端口, 应写作 rfc2217://%1</translation>
    </message>
    <message>
        <source>%1: the server opens with Telnet option talk: it seems to be an RFC 2217 port, rfc2217://%2</source>
        <translation>%1: 服务器一连接就进行 Telnet 选项协商: 它看来是 RFC 2217 端口, 应写作 rfc2217://%2</translation>
    </message>
    <message>
        <source>the server did not answer the COM port option within %1 ms (a raw TCP port is socket://%2)</source>
        <translation>服务器在 %1 ms 内没有回应 COM 端口选项(原始 TCP 端口应写作 socket://%2)</translation>
    </message>
    <message>
        <source>%1: the server did not answer the COM port option within %2 ms (a raw TCP port is socket://%3)</source>
        <translation>%1: 服务器在 %2 ms 内没有回应 COM 端口选项(原始 TCP 端口应写作 socket://%3)</translation>
    </message>
    <message>
        <source>the server did not confirm the %1 within %2 ms</source>
        <translation>服务器在 %2 ms 内没有确认%1</translation>
    </message>
    <message>
        <source>%1: the server did not confirm the %2 within %3 ms</source>
        <translation>%1: 服务器在 %3 ms 内没有确认%2</translation>
    </message>
    <message>
        <source>the server set the %1 to %2 instead of %3</source>
        <translation>服务器把%1设为 %2, 而不是 %3</translation>
    </message>
    <message>
        <source>%1: the server set the %2 to %3 instead of %4</source>
        <translation>%1: 服务器把%2设为 %3, 而不是 %4</translation>
    </message>
    <message>
        <source>poll: %1</source>
        <translation>等待网络数据(poll)失败: %1</translation>
    </message>
    <message>
        <source>%1: poll: %2</source>
        <translation>%1: 等待网络数据(poll)失败: %2</translation>
    </message>
    <message>
        <source>name lookup: %1</source>
        <translation>主机名解析失败: %1</translation>
    </message>
    <message>
        <source>%1: name lookup: %2</source>
        <translation>%1: 主机名解析失败: %2</translation>
    </message>
    <message>
        <source>name lookup: out of memory</source>
        <translation>主机名解析失败: 内存不足</translation>
    </message>
    <message>
        <source>%1: name lookup: out of memory</source>
        <translation>%1: 主机名解析失败: 内存不足</translation>
    </message>
    <message>
        <source>host '%1' not found (%2)</source>
        <translation>找不到主机 '%1'(%2)</translation>
    </message>
    <message>
        <source>%1: host '%2' not found (%3)</source>
        <translation>%1: 找不到主机 '%2'(%3)</translation>
    </message>
    <message>
        <source>no answer within %1 ms</source>
        <translation>%1 ms 内无应答</translation>
    </message>
    <message>
        <source>%1: no answer within %2 ms</source>
        <translation>%1: %2 ms 内无应答</translation>
    </message>
    <message>
        <source>connection refused (no server on that port)</source>
        <translation>连接被拒绝(该端口上没有服务)</translation>
    </message>
    <message>
        <source>%1: connection refused (no server on that port)</source>
        <translation>%1: 连接被拒绝(该端口上没有服务)</translation>
    </message>
    <message>
        <source>not rfc2217://HOST:PORT or socket://HOST:PORT</source>
        <translation>不是 rfc2217://主机:端口 或 socket://主机:端口</translation>
    </message>
    <message>
        <source>%1: not rfc2217://HOST:PORT or socket://HOST:PORT</source>
        <translation>%1: 不是 rfc2217://主机:端口 或 socket://主机:端口</translation>
    </message>
    <message>
        <source>an IPv6 address without its closing ']'</source>
        <translation>IPv6 地址缺少右方括号 ']'</translation>
    </message>
    <message>
        <source>%1: an IPv6 address without its closing ']'</source>
        <translation>%1: IPv6 地址缺少右方括号 ']'</translation>
    </message>
    <message>
        <source>brackets hold an IPv6 address only</source>
        <translation>方括号中只能是 IPv6 地址</translation>
    </message>
    <message>
        <source>%1: brackets hold an IPv6 address only</source>
        <translation>%1: 方括号中只能是 IPv6 地址</translation>
    </message>
    <message>
        <source>'%1' is not an IPv6 address</source>
        <translation>'%1' 不是 IPv6 地址</translation>
    </message>
    <message>
        <source>%1: '%2' is not an IPv6 address</source>
        <translation>%1: '%2' 不是 IPv6 地址</translation>
    </message>
    <message>
        <source>no ':PORT' after the host</source>
        <translation>主机后面缺少 ':端口'</translation>
    </message>
    <message>
        <source>%1: no ':PORT' after the host</source>
        <translation>%1: 主机后面缺少 ':端口'</translation>
    </message>
    <message>
        <source>'%1' is not a host name or address</source>
        <translation>'%1' 不是主机名或地址</translation>
    </message>
    <message>
        <source>%1: '%2' is not a host name or address</source>
        <translation>%1: '%2' 不是主机名或地址</translation>
    </message>
    <message>
        <source>no host</source>
        <translation>缺少主机</translation>
    </message>
    <message>
        <source>%1: no host</source>
        <translation>%1: 缺少主机</translation>
    </message>
    <message>
        <source>the port is not a number from 1 to 65535</source>
        <translation>端口不是 1 至 65535 之间的数字</translation>
    </message>
    <message>
        <source>%1: the port is not a number from 1 to 65535</source>
        <translation>%1: 端口不是 1 至 65535 之间的数字</translation>
    </message>
    <message>
        <source>no address within %1 ms</source>
        <translation>%1 ms 内没有得到地址</translation>
    </message>
    <message>
        <source>%1: no address within %2 ms</source>
        <translation>%1: %2 ms 内没有得到地址</translation>
    </message>
    <message>
        <source>no address</source>
        <translation>没有地址</translation>
    </message>
    <message>
        <source>%1: no address</source>
        <translation>%1: 没有地址</translation>
    </message>
    <message>
        <source>inotify: %1</source>
        <translation>无法监视插座(inotify): %1</translation>
    </message>
    <message>
        <source>%1: inotify: %2</source>
        <translation>%1: 无法监视插座(inotify): %2</translation>
    </message>
    <message>
        <source>a FIFO (named pipe), not a regular file</source>
        <translation>是一个 FIFO(命名管道), 不是普通文件</translation>
    </message>
    <message>
        <source>%1: a FIFO (named pipe), not a regular file</source>
        <translation>%1: 是一个 FIFO(命名管道), 不是普通文件</translation>
    </message>
    <message>
        <source>a character device, not a regular file</source>
        <translation>是一个字符设备, 不是普通文件</translation>
    </message>
    <message>
        <source>%1: a character device, not a regular file</source>
        <translation>%1: 是一个字符设备, 不是普通文件</translation>
    </message>
    <message>
        <source>a block device, not a regular file</source>
        <translation>是一个块设备, 不是普通文件</translation>
    </message>
    <message>
        <source>%1: a block device, not a regular file</source>
        <translation>%1: 是一个块设备, 不是普通文件</translation>
    </message>
    <message>
        <source>a socket, not a regular file</source>
        <translation>是一个套接字(socket), 不是普通文件</translation>
    </message>
    <message>
        <source>%1: a socket, not a regular file</source>
        <translation>%1: 是一个套接字(socket), 不是普通文件</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>%1: not a regular file</source>
        <translation>%1: 不是普通文件</translation>
    </message>
    <message>
        <source>the file changed while read</source>
        <translation>文件在读取过程中被改动</translation>
    </message>
    <message>
        <source>%1: the file changed while read</source>
        <translation>%1: 文件在读取过程中被改动</translation>
    </message>
    <message>
        <source>baud rate</source>
        <translation>波特率</translation>
    </message>
    <message>
        <source>data bits</source>
        <translation>数据位</translation>
    </message>
    <message>
        <source>parity</source>
        <translation>校验</translation>
    </message>
    <message>
        <source>stop bits</source>
        <translation>停止位</translation>
    </message>
    <message>
        <source>flow control</source>
        <translation>流控制</translation>
    </message>
    <message>
        <source>setting</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>不允许的操作</translation>
    </message>
    <message>
        <source>%1: Operation not permitted</source>
        <translation>%1: 不允许的操作</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>没有那个文件或目录</translation>
    </message>
    <message>
        <source>%1: No such file or directory</source>
        <translation>%1: 没有那个文件或目录</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>输入/输出错误</translation>
    </message>
    <message>
        <source>%1: Input/output error</source>
        <translation>%1: 输入/输出错误</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>没有那个设备或地址</translation>
    </message>
    <message>
        <source>%1: No such device or address</source>
        <translation>%1: 没有那个设备或地址</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>没有权限</translation>
    </message>
    <message>
        <source>%1: Permission denied</source>
        <translation>%1: 没有权限</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>设备或资源正忙</translation>
    </message>
    <message>
        <source>%1: Device or resource busy</source>
        <translation>%1: 设备或资源正忙</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>文件已存在</translation>
    </message>
    <message>
        <source>%1: File exists</source>
        <translation>%1: 文件已存在</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>不是目录</translation>
    </message>
    <message>
        <source>%1: Not a directory</source>
        <translation>%1: 不是目录</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>是一个目录</translation>
    </message>
    <message>
        <source>%1: Is a directory</source>
        <translation>%1: 是一个目录</translation>
    </message>
    <message>
        <source>Invalid argument</source>
        <translation>参数无效</translation>
    </message>
    <message>
        <source>%1: Invalid argument</source>
        <translation>%1: 参数无效</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>打开的文件过多</translation>
    </message>
    <message>
        <source>%1: Too many open files</source>
        <translation>%1: 打开的文件过多</translation>
    </message>
    <message>
        <source>Too many open files in system</source>
        <translation>系统中打开的文件过多</translation>
    </message>
    <message>
        <source>%1: Too many open files in system</source>
        <translation>%1: 系统中打开的文件过多</translation>
    </message>
    <message>
        <source>Inappropriate ioctl for device</source>
        <translation>设备不支持该操作(ioctl)</translation>
    </message>
    <message>
        <source>%1: Inappropriate ioctl for device</source>
        <translation>%1: 设备不支持该操作(ioctl)</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>文件过大</translation>
    </message>
    <message>
        <source>%1: File too large</source>
        <translation>%1: 文件过大</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>磁盘上没有剩余空间</translation>
    </message>
    <message>
        <source>%1: No space left on device</source>
        <translation>%1: 磁盘上没有剩余空间</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>只读文件系统</translation>
    </message>
    <message>
        <source>%1: Read-only file system</source>
        <translation>%1: 只读文件系统</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>符号链接层数过多</translation>
    </message>
    <message>
        <source>%1: Too many levels of symbolic links</source>
        <translation>%1: 符号链接层数过多</translation>
    </message>
    <message>
        <source>No such device</source>
        <translation>没有那个设备</translation>
    </message>
    <message>
        <source>%1: No such device</source>
        <translation>%1: 没有那个设备</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>文件名过长</translation>
    </message>
    <message>
        <source>%1: File name too long</source>
        <translation>%1: 文件名过长</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>超出磁盘配额</translation>
    </message>
    <message>
        <source>%1: Disk quota exceeded</source>
        <translation>%1: 超出磁盘配额</translation>
    </message>
    <message>
        <source>Connection refused</source>
        <translation>连接被拒绝</translation>
    </message>
    <message>
        <source>%1: Connection refused</source>
        <translation>%1: 连接被拒绝</translation>
    </message>
    <message>
        <source>Connection timed out</source>
        <translation>连接超时</translation>
    </message>
    <message>
        <source>%1: Connection timed out</source>
        <translation>%1: 连接超时</translation>
    </message>
    <message>
        <source>No route to host</source>
        <translation>没有通往主机的路由</translation>
    </message>
    <message>
        <source>%1: No route to host</source>
        <translation>%1: 没有通往主机的路由</translation>
    </message>
    <message>
        <source>Network is unreachable</source>
        <translation>网络不可达</translation>
    </message>
    <message>
        <source>%1: Network is unreachable</source>
        <translation>%1: 网络不可达</translation>
    </message>
    <message>
        <source>Network is down</source>
        <translation>网络已断开</translation>
    </message>
    <message>
        <source>%1: Network is down</source>
        <translation>%1: 网络已断开</translation>
    </message>
    <message>
        <source>Host is down</source>
        <translation>主机没有运行</translation>
    </message>
    <message>
        <source>%1: Host is down</source>
        <translation>%1: 主机没有运行</translation>
    </message>
    <message>
        <source>Connection reset by peer</source>
        <translation>连接被对方重置</translation>
    </message>
    <message>
        <source>%1: Connection reset by peer</source>
        <translation>%1: 连接被对方重置</translation>
    </message>
    <message>
        <source>Software caused connection abort</source>
        <translation>连接被本机中止</translation>
    </message>
    <message>
        <source>%1: Software caused connection abort</source>
        <translation>%1: 连接被本机中止</translation>
    </message>
    <message>
        <source>Broken pipe</source>
        <translation>连接已断开(管道破裂)</translation>
    </message>
    <message>
        <source>%1: Broken pipe</source>
        <translation>%1: 连接已断开(管道破裂)</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>%1: Cannot allocate memory</source>
        <translation>%1: 内存不足</translation>
    </message>
    <message>
        <source>Resource temporarily unavailable</source>
        <translation>资源暂时不可用</translation>
    </message>
    <message>
        <source>%1: Resource temporarily unavailable</source>
        <translation>%1: 资源暂时不可用</translation>
    </message>
    <message>
        <source>Value too large for defined data type</source>
        <translation>数值超出数据类型的范围</translation>
    </message>
    <message>
        <source>%1: Value too large for defined data type</source>
        <translation>%1: 数值超出数据类型的范围</translation>
    </message>
    <message>
        <source>No buffer space available</source>
        <translation>没有可用的缓冲区空间</translation>
    </message>
    <message>
        <source>%1: No buffer space available</source>
        <translation>%1: 没有可用的缓冲区空间</translation>
    </message>
    <message>
        <source>Bad file descriptor</source>
        <translation>文件描述符无效</translation>
    </message>
    <message>
        <source>%1: Bad file descriptor</source>
        <translation>%1: 文件描述符无效</translation>
    </message>
    <message>
        <source>Cannot assign requested address</source>
        <translation>无法使用所请求的地址</translation>
    </message>
    <message>
        <source>%1: Cannot assign requested address</source>
        <translation>%1: 无法使用所请求的地址</translation>
    </message>
    <message>
        <source>Address family not supported by protocol</source>
        <translation>协议不支持该地址族</translation>
    </message>
    <message>
        <source>%1: Address family not supported by protocol</source>
        <translation>%1: 协议不支持该地址族</translation>
    </message>
    <message>
        <source>Interrupted system call</source>
        <translation>系统调用被中断</translation>
    </message>
    <message>
        <source>%1: Interrupted system call</source>
        <translation>%1: 系统调用被中断</translation>
    </message>
    <message>
        <source>Stale file handle</source>
        <translation>文件句柄已失效</translation>
    </message>
    <message>
        <source>%1: Stale file handle</source>
        <translation>%1: 文件句柄已失效</translation>
    </message>
    <message>
        <source>Text file busy</source>
        <translation>文件正被执行</translation>
    </message>
    <message>
        <source>%1: Text file busy</source>
        <translation>%1: 文件正被执行</translation>
    </message>
    <message>
        <source>Name or service not known</source>
        <translation>未知的主机名或服务</translation>
    </message>
    <message>
        <source>%1: Name or service not known</source>
        <translation>%1: 未知的主机名或服务</translation>
    </message>
    <message>
        <source>Temporary failure in name resolution</source>
        <translation>主机名解析暂时失败</translation>
    </message>
    <message>
        <source>%1: Temporary failure in name resolution</source>
        <translation>%1: 主机名解析暂时失败</translation>
    </message>
    <message>
        <source>Non-recoverable failure in name resolution</source>
        <translation>主机名解析失败, 无法恢复</translation>
    </message>
    <message>
        <source>%1: Non-recoverable failure in name resolution</source>
        <translation>%1: 主机名解析失败, 无法恢复</translation>
    </message>
    <message>
        <source>No address associated with hostname</source>
        <translation>主机名没有对应的地址</translation>
    </message>
    <message>
        <source>%1: No address associated with hostname</source>
        <translation>%1: 主机名没有对应的地址</translation>
    </message>
    <message>
        <source>Address family for hostname not supported</source>
        <translation>不支持该主机名的地址族</translation>
    </message>
    <message>
        <source>%1: Address family for hostname not supported</source>
        <translation>%1: 不支持该主机名的地址族</translation>
    </message>
    <message>
        <source>ai_family not supported</source>
        <translation>不支持该地址族(ai_family)</translation>
    </message>
    <message>
        <source>%1: ai_family not supported</source>
        <translation>%1: 不支持该地址族(ai_family)</translation>
    </message>
    <message>
        <source>ai_socktype not supported</source>
        <translation>不支持该套接字类型(ai_socktype)</translation>
    </message>
    <message>
        <source>%1: ai_socktype not supported</source>
        <translation>%1: 不支持该套接字类型(ai_socktype)</translation>
    </message>
    <message>
        <source>Servname not supported for ai_socktype</source>
        <translation>该套接字类型不支持此服务名</translation>
    </message>
    <message>
        <source>%1: Servname not supported for ai_socktype</source>
        <translation>%1: 该套接字类型不支持此服务名</translation>
    </message>
    <message>
        <source>Memory allocation failure</source>
        <translation>内存分配失败</translation>
    </message>
    <message>
        <source>%1: Memory allocation failure</source>
        <translation>%1: 内存分配失败</translation>
    </message>
    <message>
        <source>System error</source>
        <translation>系统错误</translation>
    </message>
    <message>
        <source>%1: System error</source>
        <translation>%1: 系统错误</translation>
    </message>
    <message>
        <source>Request canceled</source>
        <translation>请求已取消</translation>
    </message>
    <message>
        <source>%1: Request canceled</source>
        <translation>%1: 请求已取消</translation>
    </message>
    <message>
        <source>Processing request in progress</source>
        <translation>请求正在处理中</translation>
    </message>
    <message>
        <source>%1: Processing request in progress</source>
        <translation>%1: 请求正在处理中</translation>
    </message>
    <message>
        <source>Interrupted by a signal</source>
        <translation>被信号中断</translation>
    </message>
    <message>
        <source>%1: Interrupted by a signal</source>
        <translation>%1: 被信号中断</translation>
    </message>
</context>
</TS>
