// Inside the code changes: the kinds that reshape accounts' ledgers as department groups
// gain and lose departments and accounts join and leave groups. Each refuses, writing
// nothing, what it cannot do; the delta ledgers of foreign accounts are never counted,
// combined or deleted with the departments' ledgers.
#pragma once

#include <string>

struct tCodeChange;

// The links of group already show its new departments; ledgers of removed departments
// go into the receiving department's.
bool GroupDepartmentsChanged(const std::string& group, const std::string& receiving, tCodeChange& change);
// The department's links into groups already exist.
bool DepartmentLinked(const std::string& dept, tCodeChange& change);
// The account already carries its new group; its balances go to the receiving department.
bool AccountGroupChanged(const std::string& account, const std::string& receiving, tCodeChange& change);
