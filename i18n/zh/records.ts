<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>zorvan</name>
    <message>
        <source>%1: cannot open</source>
        <translation>%1: 无法打开</translation>
    </message>
    <message>
        <source>%1: cannot open: %2</source>
        <translation>%1: 无法打开: %2</translation>
    </message>
    <message>
        <source>%1: cannot use a write-ahead log</source>
        <translation>%1: 无法使用预写日志(WAL)</translation>
    </message>
    <message>
        <source>%1: cannot use a write-ahead log: %2</source>
        <translation>%1: 无法使用预写日志(WAL): %2</translation>
    </message>
    <message>
        <source>%1: busy</source>
        <translation>%1: 正忙</translation>
    </message>
    <message>
        <source>%1: busy: %2</source>
        <translation>%1: 正忙: %2</translation>
    </message>
    <message>
        <source>%1: cannot set up</source>
        <translation>%1: 无法初始化</translation>
    </message>
    <message>
        <source>%1: cannot set up: %2</source>
        <translation>%1: 无法初始化: %2</translation>
    </message>
    <message>
        <source>%1: cannot begin the schema's update</source>
        <translation>%1: 无法开始更新表结构</translation>
    </message>
    <message>
        <source>%1: cannot begin the schema's update: %2</source>
        <translation>%1: 无法开始更新表结构: %2</translation>
    </message>
    <message>
        <source>%1: schema version %2</source>
        <translation>%1: 无法更新到表结构版本 %2</translation>
    </message>
    <message>
        <source>%1: schema version %2: %3</source>
        <translation>%1: 无法更新到表结构版本 %2: %3</translation>
    </message>
    <message>
        <source>%1: taking in %2</source>
        <translation>%1: 导入 %2 时出错</translation>
    </message>
    <message>
        <source>%1: taking in %2: %3</source>
        <translation>%1: 导入 %2 时出错: %3</translation>
    </message>
    <message>
        <source>%1: cannot update the schema</source>
        <translation>%1: 无法更新表结构</translation>
    </message>
    <message>
        <source>%1: cannot update the schema: %2</source>
        <translation>%1: 无法更新表结构: %2</translation>
    </message>
    <message>
        <source>%1: cannot store a record</source>
        <translation>%1: 无法保存记录</translation>
    </message>
    <message>
        <source>%1: cannot store a record: %2</source>
        <translation>%1: 无法保存记录: %2</translation>
    </message>
    <message>
        <source>%1: cannot mark records sent</source>
        <translation>%1: 无法把记录标为已发送</translation>
    </message>
    <message>
        <source>%1: cannot mark records sent: %2</source>
        <translation>%1: 无法把记录标为已发送: %2</translation>
    </message>
    <message>
        <source>%1: cannot read the records</source>
        <translation>%1: 无法读取记录</translation>
    </message>
    <message>
        <source>%1: cannot read the records: %2</source>
        <translation>%1: 无法读取记录: %2</translation>
    </message>
    <message>
        <source>%1: cannot drop old records</source>
        <translation>%1: 无法删除旧记录</translation>
    </message>
    <message>
        <source>%1: cannot drop old records: %2</source>
        <translation>%1: 无法删除旧记录: %2</translation>
    </message>
    <message>
        <source>unable to open database file</source>
        <translation>无法打开数据库文件</translation>
    </message>
    <message>
        <source>attempt to write a readonly database</source>
        <translation>数据库是只读的, 无法写入</translation>
    </message>
    <message>
        <source>database or disk is full</source>
        <translation>数据库或磁盘已满</translation>
    </message>
    <message>
        <source>disk I/O error</source>
        <translation>磁盘输入/输出错误</translation>
    </message>
    <message>
        <source>database is locked</source>
        <translation>数据库被锁定</translation>
    </message>
    <message>
        <source>database table is locked</source>
        <translation>数据库表被锁定</translation>
    </message>
    <message>
        <source>file is not a database</source>
        <translation>该文件不是数据库</translation>
    </message>
    <message>
        <source>database disk image is malformed</source>
        <translation>数据库文件已损坏</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>the connection failed</source>
        <translation>连接失败</translation>
    </message>
    <message>
        <source>the connection failed: %1</source>
        <translation>连接失败: %1</translation>
    </message>
    <message>
        <source>postgresql://[USER@]HOST[:PORT]/DATABASE[?sslmode=require...], the password in libpq's password file (PGPASSFILE or ~/.pgpass)</source>
        <translation>postgresql://[用户@]主机[:端口]/数据库[?sslmode=require...], 密码放在 libpq 的密码文件中(PGPASSFILE 或 ~/.pgpass)</translation>
    </message>
    <message>
        <source>not a connection URI (%1)</source>
        <translation>不是连接 URI(应为 %1)</translation>
    </message>
    <message>
        <source>not a connection URI (%1; %2)</source>
        <translation>不是连接 URI(%1; 应为 %2)</translation>
    </message>
    <message>
        <source>the URI carries a password; passwords are taken only from libpq's password file (PGPASSFILE or ~/.pgpass), never from the settings or the command line: %1</source>
        <translation>URI 中带有密码; 密码只从 libpq 的密码文件(PGPASSFILE 或 ~/.pgpass)读取, 不从设置或命令行读取: %1</translation>
    </message>
    <message>
        <source>the line's server</source>
        <translation>产线服务器</translation>
    </message>
    <message>
        <source>no line's server is named (--record-to URI or the RECORDTO setting)</source>
        <translation>没有指定产线服务器(--record-to URI 或 RECORDTO 设置)</translation>
    </message>
    <message>
        <source>zorvan: the old history could not be taken in (%1); it stays as it is</source>
        <translation>zorvan: 旧的历史记录无法导入(%1), 原样保留</translation>
    </message>
    <message>
        <source>zorvan: %1; the records stay on this PC</source>
        <translation>zorvan: %1; 记录保留在这台电脑上</translation>
    </message>
    <message>
        <source>zorvan: the line's record at %1 does not take the records now (%2); %3 wait and go later</source>
        <translation>zorvan: %1 上的产线记录现在不接收记录(%2); %3 条记录等待稍后发送</translation>
    </message>
</context>
</TS>
