#include "app/update/messages.h"

#include "platform/text.h"

namespace duz::app {

const MessageText kMsgPathWithoutInstallation{
    "Le chemin que vous avez choisis ne contient aucune installation ! Veuillez SVP choisir le chemin de "
    "l'installation de votre logiciel.",
    "Erreur de chemin", MsgIcon::Warning};

const MessageText kMsgPackageMissing{
    "Attention, le fichier de package de l'DuZired \"swfnbfp.fip\" est introuvable. Veuillez SVP contacter le "
    "support technique : ",
    "Erreur Fatale, manque de fichier", MsgIcon::Error};

const MessageText kMsgApplicationRunning{
    "Attention, l'application \"Quorvel\" dont vous voulez la mettre à jour est en cours d'execution. Veuillez "
    "SVP quitter cette dernière pour pouvoir continuer.",
    "Erreur de mise à jour", MsgIcon::Warning};

const MessageText kMsgConfirmUpdate{"Etes vous sur de vouloir Appliquer la mise à jour ?",
                                    "Confirmation de Mise à jour", MsgIcon::Warning, MsgButtons::OKCancel};

const MessageText kMsgApplicationNotFound{
    "Attention, le chemin d'installation de l'application choisis ne contiens aucune installation de logiciel. "
    "Veuillez svp vérifier le chemin d'installation de l'application.",
    "Erreur, application introuvable", MsgIcon::Error};

const MessageText kMsgIncompatible{
    "Cette Mise à jour n'est pas compatible avec la copie installé sur votre PC. Veuillez SVP contacter le "
    "support technique : ",
    "Erreur de paramètres", MsgIcon::Error};

const MessageText kMsgUpdateDone{"Votre copie de logiciel a été mis à jour avec succès", "Mise à jour terminée",
                                 MsgIcon::Information};

const MessageText kMsgConfirmExit{"Etes vous sur de vouloir Quitter le DuZired ?", "Confirmation de Fermeture",
                                  MsgIcon::Warning, MsgButtons::OKCancel};

MsgResult ShowMessage(const MessageText& m, const std::string& suffix) {
  return Dialogs().MessageBox(Utf8ToCp1252(std::string(m.Text) + suffix), Utf8ToCp1252(m.Caption), m.Buttons,
                              m.Icon);
}

}  // namespace duz::app
