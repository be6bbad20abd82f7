#!/usr/bin/env python3
"""Runs a Ghidra script written for the Script Manager against a stand-in of
the parts of Ghidra's API it calls, and prints what it did as JSON: the
labels, functions, register labels and comments, each with its address.

usage: ghidra_stub.py SCRIPT"""
import json
import sys
import types


class Address:
    def __init__(self, space, offset):
        self.space, self.offset = space, offset


class Space:
    def __init__(self, name):
        self.name = name

    def getAddress(self, offset):
        return Address(self.name, offset)


class Factory:
    def getDefaultAddressSpace(self):
        return Space("CODE")

    def getAddressSpace(self, name):
        return Space(name) if name == "DATA" else None


class Program:
    def getAddressFactory(self):
        return Factory()


done = {"labels": [], "functions": [], "registers": [], "plate": [], "eol": [], "disassembled": []}
functions = {}


class Function:
    def __init__(self, name):
        self.name = name

    def setName(self, name, source):
        self.name = name


def createLabel(address, name, primary):
    assert primary is True
    key = "labels" if address.space == "CODE" else "registers"
    done[key].append([address.offset, name])


def createFunction(address, name):
    functions[address.offset] = Function(name)
    done["functions"].append([address.offset, name])
    return functions[address.offset]


def getFunctionAt(address):
    return functions.get(address.offset)


def disassemble(address):
    done["disassembled"].append(address.offset)


def setPlateComment(address, text):
    done["plate"].append([address.offset, text])


def setEOLComment(address, text):
    done["eol"].append([address.offset, text])


symbol = types.ModuleType("ghidra.program.model.symbol")
symbol.SourceType = types.SimpleNamespace(USER_DEFINED="USER_DEFINED")
for name in ("ghidra", "ghidra.program", "ghidra.program.model"):
    sys.modules[name] = types.ModuleType(name)
sys.modules["ghidra.program.model.symbol"] = symbol

api = {"currentProgram": Program(), "createLabel": createLabel, "createFunction": createFunction,
       "getFunctionAt": getFunctionAt, "disassemble": disassemble, "setPlateComment": setPlateComment,
       "setEOLComment": setEOLComment, "__name__": "__main__"}
with open(sys.argv[1], encoding="ascii") as f:
    code = f.read()
exec(compile(code, sys.argv[1], "exec"), api)
print(json.dumps(done))
