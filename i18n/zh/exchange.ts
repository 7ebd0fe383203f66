<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>zorvan</name>
    <message>
        <source>code download</source>
        <translation>代码下载</translation>
    </message>
    <message>
        <source>data download</source>
        <translation>数据下载</translation>
    </message>
    <message>
        <source>data upload</source>
        <translation>数据上传</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>无应答</translation>
    </message>
</context>
</TS>
