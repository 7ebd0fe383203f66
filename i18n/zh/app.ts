<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>zorvan</name>
    <message>
        <source>Data files: %1 (%2)</source>
        <translation>数据文件夹: %1 (%2)</translation>
    </message>
    <message>
        <source>Data files: %1 (%2); it does not exist</source>
        <translation>数据文件夹: %1 (%2); 该文件夹不存在</translation>
    </message>
    <message>
        <source>Data files: %1 (%2); this folder cannot be named in the GBK code page, so data files cannot be read or written: choose another with --data-dir or the DATADIR setting</source>
        <translation>数据文件夹: %1 (%2); 该文件夹的名称无法用 GBK 编码表示, 数据文件无法读写: 请用 --data-dir 或 DATADIR 设置另选一个文件夹</translation>
    </message>
    <message>
        <source>given with --data-dir</source>
        <translation>由 --data-dir 指定</translation>
    </message>
    <message>
        <source>the DATADIR setting</source>
        <translation>DATADIR 设置</translation>
    </message>
    <message>
        <source>the folder that holds the program</source>
        <translation>程序所在的文件夹</translation>
    </message>
    <message>
        <source>the per-user folder of an installed program</source>
        <translation>已安装程序的用户文件夹</translation>
    </message>
    <message>
        <source>stopped by the operator %1</source>
        <translation>操作员已停止: %1</translation>
    </message>
    <message>
        <source>interrupted by a signal %1</source>
        <translation>被信号中断: %1</translation>
    </message>
</context>
</TS>
